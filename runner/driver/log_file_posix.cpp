/*
 * Implements the log file on a POSIX descriptor, with writes that go straight to the system and
 * retry when a signal interrupts them.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runner/driver/log_file.hpp"

namespace runner::detail {

platform::Result<LogFile> LogFile::create(const std::string& path) {
  int fd;
  do {
    // Close-on-exec keeps the descriptor out of programs this process starts.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return platform::IoError::last_os_error();
  return LogFile(fd);
}

void LogFile::close() noexcept {
  if (handle_ != invalid) ::close(static_cast<int>(handle_));
  // Makes a second close do nothing; closing again could hit a descriptor number reused since.
  handle_ = invalid;
}

platform::IoStatus LogFile::write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return platform::IoError::last_os_error();
    }
    // Without this, a write that takes nothing would loop forever.
    if (written == 0) return platform::IoError::custom(platform::ErrorKind::write_zero, "failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

}  // namespace runner::detail
