// Command::run on POSIX: posix_spawn (the parent is never forked, so a large parent costs
// nothing extra), all three standard streams on pipes, served together from the calling
// thread with poll (input written while both outputs are read, so no pipe can fill up and
// stall the child), then waitpid without a time limit. A helper thread per stream would do
// the same, but on these machines starting and waking one cost a quarter of a trivial child's
// whole spawn-to-exit time.
//
// A child killed by a signal has no exit code of its own. It gets 0x100 + the signal number
// (SIGKILL gives 265, SIGSEGV 267): above any code a process can exit with, so it can never
// read as success nor be mistaken for a normal exit.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

#include "owned_registry.hpp"
#include "platform/process.hpp"
#include "process_output.hpp"

extern char** environ;

namespace platform {

namespace {

constexpr std::uint32_t signal_exit_base = 0x100;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const noexcept { return fd_; }
  int release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Keeps a descriptor clear of 0..2: if the parent runs with a standard stream closed, a pipe
// end could land there and the child's dup2 sequence would overwrite it.
int above_stdio(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

// Both ends close-on-exec: another thread's concurrent spawn must not inherit our ends, or
// our reader would wait for that unrelated child to end before seeing end of file.
bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  int r = above_stdio(fds[0]);
  if (r < 0) {
    int saved = errno;
    ::close(fds[1]);
    errno = saved;
    return false;
  }
  read_end.reset(r);
  int w = above_stdio(fds[1]);
  if (w < 0) return false;
  write_end.reset(w);
  return true;
}

// Whether the child has exited, without reaping it: the registry reaps it (owned.cpp), so
// that an early end never signals a pid that has been reused.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// Serves every stream that is still open until the child has closed both outputs, or until
// the grace period after the child's own exit has passed (a process it started may hold them
// for ever). The input end is made non-blocking, so a child that reads slowly holds up
// nothing; a write error ends the input quietly (a child that stops reading is its own
// business). SIGPIPE is blocked meanwhile, so a child that exits early turns into EPIPE here
// instead of killing the whole process. Answers whether the outputs were cut.
bool serve_pipes(pid_t pid, Fd in, std::string_view input, Fd out, detail::ByteChunks& out_bytes, Fd err,
                 detail::ByteChunks& err_bytes) {
  struct PipeSignalBlocked {
    sigset_t pipe_only, old_mask, pending_before;
    bool raised = false;
    PipeSignalBlocked() {
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      sigpending(&pending_before);
      pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
    }
    // Takes back the SIGPIPE our own write raised, unless one was already pending, and
    // restores the mask on every way out.
    ~PipeSignalBlocked() {
      if (raised && !sigismember(&pending_before, SIGPIPE)) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
      pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    }
  } pipe_signal;
  using Clock = std::chrono::steady_clock;
  // How often a child whose outputs stay open is asked whether it has exited.
  constexpr auto exit_check = std::chrono::milliseconds(50);
  if (in.get() >= 0) ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
  if (input.empty()) in.reset();
  char buf[65536];
  auto next_check = Clock::now() + exit_check;
  std::optional<Clock::time_point> cut_at;
  while (in.get() >= 0 || out.get() >= 0 || err.get() >= 0) {
    const auto now = Clock::now();
    if (cut_at && now >= *cut_at) return true;
    if (!cut_at && now >= next_check) {
      if (has_exited(pid)) cut_at = now + output_grace_period;
      next_check = now + exit_check;
    }
    const auto until = cut_at ? *cut_at : next_check;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd fds[3] = {{in.get(), POLLOUT, 0}, {out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(wait < 0 ? 0 : wait));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    if (fds[0].revents) {
      ssize_t n = ::write(in.get(), input.data(), input.size());
      if (n > 0) {
        input.remove_prefix(static_cast<std::size_t>(n));
        if (input.empty()) in.reset();
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        pipe_signal.raised = pipe_signal.raised || errno == EPIPE;
        in.reset();
      }
    }
    Fd* readers[2] = {&out, &err};
    detail::ByteChunks* sinks[2] = {&out_bytes, &err_bytes};
    for (int k = 0; k < 2; ++k) {
      if (!fds[k + 1].revents) continue;
      ssize_t n = ::read(readers[k]->get(), buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(std::string_view(buf, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        readers[k]->reset();
      }
    }
  }
  return false;
}

IoError named_error(const char* what, const std::string& program, int code) {
  IoError e = IoError::from_os(code);
  e.message = std::string(what) + " `" + program + "`: " + e.message;
  return e;
}

IoError invalid(const std::string& program, const char* why) {
  return IoError::custom(ErrorKind::invalid_input,
                         "failed to start `" + program + "`: " + why);
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

Result<Output> Command::run() const {
  // C strings end at a NUL: an argument that holds one cannot be passed faithfully.
  if (has_nul(program_)) return invalid(program_, "the program name holds a NUL byte");
  for (const auto& a : args_) {
    if (has_nul(a)) return invalid(program_, "an argument holds a NUL byte");
  }

  std::vector<char*> argv;
  argv.reserve(args_.size() + 2);
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Without overrides the child gets our environment as it stands.
  std::vector<std::string> overrides;
  std::vector<char*> envp;
  char** child_env = environ;
  if (!env_.empty()) {
    overrides.reserve(env_.size());
    for (const auto& [name, value] : env_) {
      if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
        return invalid(program_, "an environment variable name or value cannot be passed");
      }
      overrides.push_back(name + "=" + value);
    }
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      std::string_view name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [n, v] : env_) replaced = replaced || name == n;
      if (!replaced) envp.push_back(*e);
    }
    for (auto& o : overrides) envp.push_back(o.data());
    envp.push_back(nullptr);
    child_env = envp.data();
  }

  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write) ||
      !make_pipe(err_read, err_write)) {
    return named_error("failed to start", program_, errno);
  }
  const bool has_input = stdin_ && !stdin_->empty();
  // No input: the child's first read sees end of file, with nothing left for us to close.
  if (!has_input) in_write.reset();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  // The child starts with no blocked signals and SIGPIPE at its default, whatever this
  // process (which ignores SIGPIPE) or the calling thread has set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  // A process group of its own, led by the child: an early end kills the child and whatever it
  // started with one signal, and a Ctrl-C at the terminal reaches only this process, which
  // then ends its children itself.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // A name without a slash is looked up in PATH (this process's PATH); a path is used as is.
  pid_t pid = -1;
  const bool search = program_.find('/') == std::string::npos;
  detail::begin_adopting();
  int rc = search ? ::posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv.data(), child_env)
                  : ::posix_spawn(&pid, program_.c_str(), &actions, &attr, argv.data(), child_env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    detail::give_up_adopting();
    return named_error("failed to start", program_, rc);
  }

  const detail::OwnedToken owned = detail::adopt_child({static_cast<std::intptr_t>(pid), 0});

  in_read.reset();
  out_write.reset();
  err_write.reset();

  Output output;
  try {
    detail::ByteChunks out_bytes, err_bytes;
    output.outputs_cut =
        serve_pipes(pid, std::move(in_write), has_input ? std::string_view(*stdin_) : std::string_view(),
                    std::move(out_read), out_bytes, std::move(err_read), err_bytes);
    output.stdout_bytes = out_bytes.take();
    output.stderr_bytes = err_bytes.take();
  } catch (...) {
    // Memory ran out holding the output: the child must not outlive the attempt.
    detail::kill_child({static_cast<std::intptr_t>(pid), 0});
    detail::release_child(owned, [](void* context) { detail::reap_child({*static_cast<pid_t*>(context), 0}); }, &pid);
    throw;
  }
  if (output.outputs_cut) detail::warn_outputs_cut(program_);

  // Waited for without reaping; the registry reaps it, so the pid stays ours until then.
  siginfo_t exited{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  struct Reaping {
    pid_t pid;
    int status = 0;
    int error = 0;
  } reaping{pid};
  detail::release_child(owned, [](void* context) {
    auto& r = *static_cast<Reaping*>(context);
    while (::waitpid(r.pid, &r.status, 0) < 0) {
      if (errno != EINTR) {
        r.error = errno;
        return;
      }
    }
  }, &reaping);
  if (reaping.error != 0) return named_error("failed to wait for", program_, reaping.error);
  const int status = reaping.status;
  if (WIFEXITED(status)) {
    output.status.code = static_cast<std::uint32_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    output.status.code = signal_exit_base + static_cast<std::uint32_t>(WTERMSIG(status));
  } else {
    output.status.code = signal_exit_base;  // not reachable without WUNTRACED; never success
  }
  return output;
}

}  // namespace platform
