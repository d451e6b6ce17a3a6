#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tempdir_os.hpp"

namespace platform::detail {

std::string system_temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir) return dir;
  return "/tmp";
}

IoStatus create_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return std::nullopt;
  return IoError::last_os_error();
}

void remove_tree(const std::string& path) noexcept {
  // remove_all removes symbolic links themselves and never follows them out of the tree.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

}  // namespace platform::detail
