#pragma once
// What TempDir needs from the system: tempdir_posix.cpp / tempdir_windows.cpp.

#include <filesystem>
#include <string>

#include "platform/io_error.hpp"

namespace platform::detail {

// The system's temporary directory.
std::string system_temp_dir();
// Creates the directory with owner-only access; fails with already_exists when the name is
// taken (the check and the creation are one system call, so there is no race).
IoStatus create_private_dir(const std::string& path);
// The path as std::filesystem takes it (UTF-8 made wide on Windows).
std::filesystem::path native_path(const std::string& path);
// The system's message for an error of std::filesystem, as UTF-8.
std::string error_text(const std::error_code& error);

}  // namespace platform::detail
