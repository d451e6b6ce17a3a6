#pragma once
// What TempDir needs from the system: tempdir_posix.cpp / tempdir_windows.cpp.

#include <string>

#include "platform/io_error.hpp"

namespace platform::detail {

// The system's temporary directory.
std::string system_temp_dir();
// Creates the directory with owner-only access; fails with already_exists when the name is
// taken (the check and the creation are one system call, so there is no race).
IoStatus create_private_dir(const std::string& path);
// Removes the directory with everything inside it; errors are ignored.
void remove_tree(const std::string& path) noexcept;

}  // namespace platform::detail
