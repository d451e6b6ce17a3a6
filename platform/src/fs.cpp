// File operations whose logic is the same on every system; the system calls are in the
// OutputFile bodies.
#include "platform/fs.hpp"

#include "fs_path.hpp"
#include "name_source.hpp"

namespace platform {

using detail::check_path;

IoStatus write_file(const std::string& path, std::string_view bytes) {
  if (auto bad = check_path(path)) return bad;
  auto file = OutputFile::create(path);
  if (!file) return std::move(file).error();
  if (auto failed = file.value().write(bytes)) return failed;
  return file.value().close();
}

namespace detail {

std::string temporary_sibling(std::string_view path, std::string_view separators, std::uint64_t pid, unsigned attempt) {
  const std::size_t cut = path.find_last_of(separators);
  const std::size_t name_start = cut == std::string_view::npos ? 0 : cut + 1;
  std::string out(path.substr(0, name_start));
  out += '.';
  out += path.substr(name_start);
  out += '.';
  out += std::to_string(pid);
  if (attempt > 0) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '-';
    for (std::uint64_t bits = name_source()(), i = 0; i < 16; ++i, bits >>= 4) out += hex[bits & 15];
  }
  out += ".tmp";
  return out;
}

}  // namespace detail

}  // namespace platform
