#pragma once
// A path goes to the system as a C string: an embedded NUL would silently name another file.

#include <string>

#include "platform/io_error.hpp"

namespace platform::detail {

inline IoStatus check_path(const std::string& path) {
  if (path.empty()) return IoError::custom(ErrorKind::invalid_input, "empty path");
  if (path.find('\0') != std::string::npos) {
    return IoError::custom(ErrorKind::invalid_input, "path holds a NUL byte");
  }
  return std::nullopt;
}

}  // namespace platform::detail
