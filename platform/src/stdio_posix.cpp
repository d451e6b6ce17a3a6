#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stdio.hpp"

namespace platform {

IoStatus write_all(StdStream stream, std::string_view bytes) {
  const int fd = stream == StdStream::out ? 1 : 2;
  // Linux moves at most this much in one write; asking for more only returns less.
  constexpr std::size_t max_chunk = 0x7ffff000;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size() < max_chunk ? bytes.size() : max_chunk);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      return IoError::custom(ErrorKind::write_zero, "failed to write whole buffer");
    } else if (errno != EINTR) {
      return IoError::last_os_error();
    }
  }
  return std::nullopt;
}

void prepare_standard_streams() noexcept { ::signal(SIGPIPE, SIG_IGN); }

bool stdout_is_terminal() noexcept { return ::isatty(1) == 1; }

}  // namespace platform
