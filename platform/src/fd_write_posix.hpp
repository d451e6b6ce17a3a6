#pragma once
// Writes every byte to a descriptor, going on after partial writes and interruptions.

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform::detail {

inline IoStatus write_all_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n == 0 ? IoError::custom(ErrorKind::write_zero, "failed to write whole buffer") : IoError::last_os_error();
    }
  }
  return std::nullopt;
}

}  // namespace platform::detail
