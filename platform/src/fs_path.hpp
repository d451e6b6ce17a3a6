#pragma once
// A path goes to the system as a C string: an embedded NUL would silently name another file.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform::detail {

inline IoStatus check_path(const std::string& path) {
  if (path.empty()) return IoError::custom(ErrorKind::invalid_input, "empty path");
  if (path.find('\0') != std::string::npos) {
    return IoError::custom(ErrorKind::invalid_input, "path holds a NUL byte");
  }
  return std::nullopt;
}

// How many fresh names publish_file tries before it gives up: only names planted on purpose, or
// a folder flooded with leftovers, use them up.
inline constexpr unsigned publish_attempts = 64;

// The temporary name beside `path` that publish_file's attempt number `attempt` creates: hidden,
// in the same folder (so the rename stays on one file system). The first attempt's name is the
// process's own, `.NAME.PID.tmp`; later ones add a random part, so that names planted in advance
// cannot use up the attempts.
std::string temporary_sibling(std::string_view path, std::string_view separators, std::uint64_t pid, unsigned attempt);

}  // namespace platform::detail
