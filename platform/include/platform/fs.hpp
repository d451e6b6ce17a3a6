#pragma once
// File-system operations the suite and the runner need, with IoError results.

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform {

// The platform separator: '/' on POSIX, '\\' on Windows.
extern const char path_separator;
// Joins with the platform separator.
std::string join_path(std::string_view base, std::string_view name);
// Creates the directory and any missing parents; success if it already exists.
IoStatus create_dir_all(const std::string& path);
// Creates or truncates the file, then writes all bytes (interrupted writes are retried).
IoStatus write_file(const std::string& path, std::string_view bytes);
// The whole content of a file (interrupted reads are retried).
Result<std::string> read_file(const std::string& path);
bool is_regular_file(const std::string& path);
bool exists(const std::string& path);
// The running executable's absolute path.
Result<std::string> current_exe_path();

}  // namespace platform
