#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/fs.hpp"
#include "tempdir_os.hpp"

namespace platform::detail {

std::string system_temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  // Absolute: a directory made under a relative TMPDIR is removed after a test may have moved
  // the current directory.
  if (dir && *dir) return absolute_path(dir);
  return "/tmp";
}

IoStatus create_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return std::nullopt;
  return IoError::last_os_error();
}

std::filesystem::path native_path(const std::string& path) { return std::filesystem::path(path); }

std::string error_text(const std::error_code& error) { return error.message(); }

}  // namespace platform::detail
