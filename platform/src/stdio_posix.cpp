#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define INTAKE_SANITIZER_REPORTS 1
#endif

#include "crash_handling.hpp"
#include "platform/stdio.hpp"

namespace platform {

namespace {

// Where the real outputs are: 1 and 2, or their duplicates while the outputs are diverted.
std::atomic<int> real_fds[2] = {1, 2};

int real_fd(StdStream stream) noexcept { return real_fds[stream == StdStream::out ? 0 : 1].load(); }

}  // namespace

std::mutex& stream_lock(StdStream stream) noexcept {
  // Never destroyed: threads that outlive the run may still write while the process exits.
  static std::mutex& out = *new std::mutex;
  static std::mutex& err = *new std::mutex;
  return stream == StdStream::out ? out : err;
}

IoStatus write_all_unlocked(StdStream stream, std::string_view bytes) {
  const int fd = real_fd(stream);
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

IoStatus write_all(StdStream stream, std::string_view bytes) {
  std::lock_guard<std::mutex> guard(stream_lock(stream));
  return write_all_unlocked(stream, bytes);
}

void write_in_crash(StdStream stream, std::string_view bytes) noexcept {
  const int fd = real_fd(stream);
  const int saved_errno = errno;
  // Bounded: once the crash's time for writing is up (nobody reads the pipe), the rest goes.
  while (!bytes.empty() && !detail::crash_time_up()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  errno = saved_errno;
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

void close_fd(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class PosixDiversion final : public OutputDiversion {
 public:
  PosixDiversion(int read_fd, int write_fd, int stop_read, int stop_write, int saved_out, int saved_err) noexcept
      : read_fd_(read_fd), write_fd_(write_fd), stop_read_(stop_read), stop_write_(stop_write), saved_out_(saved_out),
        saved_err_(saved_err) {}
  PosixDiversion(const PosixDiversion&) = delete;
  PosixDiversion& operator=(const PosixDiversion&) = delete;
  ~PosixDiversion() override {
    stop();
    close_fd(read_fd_);
    close_fd(write_fd_);
    close_fd(stop_read_);
    close_fd(stop_write_);
  }

  bool wait() override {
    for (;;) {
      pollfd fds[2] = {{stop_read_, POLLIN, 0}, {read_fd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[0].revents != 0) return false;
      if (fds[1].revents != 0) return true;
    }
  }

  std::size_t read_now(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(read_fd_, buffer, size);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      return 0;  // empty (EAGAIN), or no writer left
    }
  }

  bool write_into(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(write_fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return false;
      }
    }
    return true;
  }

  void stop() override {
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    real_fds[0].store(1);
    real_fds[1].store(2);
#ifdef INTAKE_SANITIZER_REPORTS
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(2)));
#endif
    close_fd(saved_out_);
    close_fd(saved_err_);
    const char wake = 0;
    while (::write(stop_write_, &wake, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int read_fd_;
  // Our own write end: the pipe never reads as ended (a test that closes 1 and 2 would leave
  // the reader woken for ever by the hang-up), and ordered writes reach it whatever the test
  // did to its descriptors.
  int write_fd_;
  int stop_read_;
  int stop_write_;
  int saved_out_;
  int saved_err_;
};

}  // namespace

void prepare_standard_streams() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
  // The same for a file that reaches the file-size limit (ulimit -f, or a test's setrlimit):
  // the write fails with EFBIG and the run says so, instead of dying without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  hold_if_closed(0, O_WRONLY);
  hold_if_closed(1, O_RDONLY);
  hold_if_closed(2, O_RDONLY);
}

void keep_standard_outputs() noexcept {
  for (int fd : {1, 2}) {
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (kept >= 0) real_fds[fd - 1].store(kept);
  }
}

bool stdout_is_terminal() noexcept { return ::isatty(real_fd(StdStream::out)) == 1; }

Result<std::unique_ptr<OutputDiversion>> divert_standard_outputs() {
  int data[2];
  int stop[2];
  if (::pipe2(data, O_CLOEXEC) != 0) return IoError::last_os_error();
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    IoError error = IoError::last_os_error();
    ::close(data[0]);
    ::close(data[1]);
    return error;
  }
  // The reader drains without waiting; a larger pipe lets a writer go on longer meanwhile.
  ::fcntl(data[0], F_SETFL, ::fcntl(data[0], F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
  ::fcntl(data[1], F_SETPIPE_SZ, 1 << 20);
#endif
  // The real outputs stay above 2 and are not inherited: a child writes into the pipe.
  const int saved_out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int saved_err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved_out < 0 || saved_err < 0) {
    IoError error = IoError::last_os_error();
    for (int fd : {data[0], data[1], stop[0], stop[1], saved_out, saved_err}) {
      if (fd >= 0) ::close(fd);
    }
    return error;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  real_fds[0].store(saved_out);
  real_fds[1].store(saved_err);
#ifdef INTAKE_SANITIZER_REPORTS
  // A sanitizer's report ends the process: it must reach the real standard error, not a
  // test's capture that nobody will read.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved_err)));
#endif
  ::dup2(data[1], 1);
  ::dup2(data[1], 2);
  const int kept_write = ::fcntl(data[1], F_DUPFD_CLOEXEC, 3);
  ::close(data[1]);
  return std::unique_ptr<OutputDiversion>(
      new PosixDiversion(data[0], kept_write, stop[0], stop[1], saved_out, saved_err));
}

}  // namespace platform
