#include <fcntl.h>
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

namespace {

// A standard descriptor the process was started without is taken by /dev/null opened the
// other way round, so using it still fails with EBADF as before, while the next file the
// process opens (a log file, a pipe) cannot land on it and receive what is meant for it.
void hold_if_closed(int fd, int flags) noexcept {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int held = ::open("/dev/null", flags);
  if (held < 0 || held == fd) return;
  ::dup2(held, fd);
  ::close(held);
}

}  // namespace

void prepare_standard_streams() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
  hold_if_closed(0, O_WRONLY);
  hold_if_closed(1, O_RDONLY);
  hold_if_closed(2, O_RDONLY);
}

bool stdout_is_terminal() noexcept { return ::isatty(1) == 1; }

}  // namespace platform
