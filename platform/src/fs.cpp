// File operations whose logic is the same on every system; the system calls are in the
// OutputFile bodies.
#include "fs_path.hpp"
#include "platform/fs.hpp"

namespace platform {

using detail::check_path;

IoStatus write_file(const std::string& path, std::string_view bytes) {
  if (auto bad = check_path(path)) return bad;
  auto file = OutputFile::create(path);
  if (!file) return std::move(file).error();
  if (auto failed = file.value().write(bytes)) return failed;
  return file.value().close();
}

}  // namespace platform
