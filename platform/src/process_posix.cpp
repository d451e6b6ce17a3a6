// What may live here: starting, serving and reaping a child on this system, and nothing the
// Windows file also needs (that is process.cpp's). "POSIX" means Linux here: the start uses
// clone, prctl and raw system calls, the pipes pipe2.
//
// Start: a clone that shares our memory and suspends the calling thread until the child has
// called execve (what posix_spawn does inside, so a large parent costs nothing to copy), run
// on a stack of its own. It exists because posix_spawn cannot set what the child needs:
//   - a session of its own (setsid): it leads its own process group, so an early end kills
//     the child and whatever it started with one signal and a Ctrl-C at the terminal reaches
//     only this process; and it has no controlling terminal, so a child that would prompt
//     on /dev/tty gets an error instead of being stopped (SIGTTIN) while the run waits;
//   - PR_SET_PDEATHSIG: killed when the thread that started it ends, which only happens
//     before the run returns when this whole process dies (a SIGKILL leaves no chance to
//     end the children otherwise);
//   - every signal unblocked and at its default action, whatever this process ignores
//     (SIGPIPE) or blocks.
// The child makes raw system calls only: no lock, no allocation, no libc state and no
// sanitizer interceptor of the parent's is touched from the shared memory.
//
// Serve: all three streams from the calling thread with poll (input written while both
// outputs are read, so no pipe can fill up and stall the child). A helper thread per stream
// would do the same, but on these machines starting and waking one cost a quarter of a
// trivial child's whole spawn-to-exit time.
//
// Reap: a child killed by a signal has no exit code of its own. It gets 0x100 + the signal
// number (SIGKILL gives 265, SIGSEGV 267): above any code a process can exit with, so it can
// never read as success nor be mistaken for a normal exit.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "owned_registry.hpp"
#include "process_spawn.hpp"

extern char** environ;
// glibc's own name for clone, which ThreadSanitizer does not intercept: its interceptor of
// clone runs fork bookkeeping in a child that shares our memory, and so marks this process
// as forked (it then refuses to start threads).
extern "C" int __clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

namespace platform {

namespace detail {

void PipeEnd::reset() noexcept {
  if (open_) ::close(static_cast<int>(value_));
  open_ = false;
}

std::optional<std::string_view> refused_by_system(const Command&) { return std::nullopt; }

namespace {

constexpr std::uint32_t signal_exit_base = 0x100;

int fd_of(const PipeEnd& end) { return end.open() ? static_cast<int>(end.get()) : -1; }

// Keeps a descriptor clear of 0..2: if the parent runs with a standard stream closed, a pipe
// end could land there and the child's dup sequence would overwrite it.
int above_stdio(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

}  // namespace

// Both ends close-on-exec: another thread's concurrent start must not inherit our ends, or
// our reader would wait for that unrelated child to end before seeing end of file.
bool make_pipe(PipeEnd& read_end, PipeEnd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  int r = above_stdio(fds[0]);
  if (r < 0) {
    int saved = errno;
    ::close(fds[1]);
    errno = saved;
    return false;
  }
  read_end = PipeEnd(r);
  int w = above_stdio(fds[1]);
  if (w < 0) return false;
  write_end = PipeEnd(w);
  return true;
}

namespace {

// Everything the child needs, made by the parent beforehand.
struct ChildPlan {
  const char* const* candidates;  // paths to try with execve, in order, null-terminated
  char* const* argv;
  char* const* envp;
  int input, output, error;  // become descriptors 0, 1, 2
  long parent;               // this process: the child ends if it has been reparented already
  int failure = 0;           // errno of the step that failed, written by the child
};

// The kernel's sigaction and signal set as the raw system calls take them: a zeroed action
// is SIG_DFL with no flags on every architecture; the set is the kernel's 64 bits.
constexpr long kernel_sigset_size = 8;
struct KernelSigaction {
  unsigned long words[4] = {};
};

[[noreturn]] __attribute__((no_sanitize("address", "thread", "undefined"))) void child_fails(ChildPlan& plan,
                                                                                             int error) {
  plan.failure = error;
  ::syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// The child between clone and execve, on its own stack, sharing the parent's memory: system
// calls only. Every disposition goes back to default before any signal is unblocked, so no
// handler of the parent ever runs here.
__attribute__((no_sanitize("address", "thread", "undefined"))) int child_main(void* arg) {
  ChildPlan& plan = *static_cast<ChildPlan*>(arg);
  const KernelSigaction default_action{};
  for (long signal = 1; signal <= 64; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) {
      ::syscall(SYS_rt_sigaction, signal, &default_action, nullptr, kernel_sigset_size);
    }
  }
  if (::syscall(SYS_setsid) < 0) child_fails(plan, errno);
  if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) child_fails(plan, errno);
  // The parent died before the line above took effect: nobody would end this child.
  if (::syscall(SYS_getppid) != plan.parent) child_fails(plan, ESRCH);
  const int targets[3] = {plan.input, plan.output, plan.error};
  for (int fd = 0; fd < 3; ++fd) {
    // An inherited output is already in place (and dup3 refuses a descriptor onto itself).
    if (targets[fd] == fd) continue;
    if (::syscall(SYS_dup3, targets[fd], fd, 0) < 0) child_fails(plan, errno);
  }
  const unsigned long none = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kernel_sigset_size);
  // As execvp searches: a candidate that is missing or refused leads to the next; any other
  // failure ends the search. Refused beats missing in what is reported.
  int failure = ENOENT;
  bool refused = false;
  for (const char* const* path = plan.candidates; *path != nullptr; ++path) {
    ::syscall(SYS_execve, *path, plan.argv, plan.envp);
    failure = errno;
    if (failure == EACCES) {
      refused = true;
    } else if (failure != ENOENT && failure != ESTALE && failure != ENOTDIR && failure != ENODEV &&
               failure != ETIMEDOUT) {
      child_fails(plan, failure);
    }
  }
  child_fails(plan, refused ? EACCES : failure);
}

// A name with a slash is used as is; one without is looked up in this process's PATH, as
// execvp does (an empty entry is the working directory, no PATH is /bin:/usr/bin).
std::vector<std::string> candidates_for(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> found;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string_view dir = dirs.substr(at, end - at);
    found.push_back(dir.empty() ? program : std::string(dir) + "/" + program);
    if (end == dirs.size()) break;
    at = end + 1;
  }
  return found;
}

// Starts the plan's child; its pid, or the errno of what failed (in the parent or the child).
std::pair<pid_t, int> clone_child(ChildPlan& plan) {
  // The child's stack: room for the system-call wrappers and a lazy symbol binding.
  constexpr std::size_t stack_size = std::size_t{64} << 10;
  void* stack = ::mmap(nullptr, stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return {-1, errno};
  // Blocked until the child has set every disposition to default; a signal meanwhile would
  // run a handler of ours in the child, on memory we share.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid =
      ::__clone(child_main, static_cast<char*>(stack) + stack_size, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::munmap(stack, stack_size);
  if (pid < 0) return {-1, clone_error};
  if (plan.failure != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return {-1, plan.failure};
  }
  return {pid, 0};
}

// SIGPIPE blocked while the input is written, so a child that exits early turns into EPIPE
// here instead of killing the whole process. Takes back the SIGPIPE our own write raised,
// unless one was already pending, and restores the mask on every way out.
class PipeSignalBlocked {
 public:
  PipeSignalBlocked() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    sigpending(&pending_before_);
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &old_mask_);
  }
  PipeSignalBlocked(const PipeSignalBlocked&) = delete;
  PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;
  ~PipeSignalBlocked() {
    if (raised_ && !sigismember(&pending_before_, SIGPIPE)) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_only_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  void raised() noexcept { raised_ = true; }

 private:
  sigset_t pipe_only_, old_mask_, pending_before_;
  bool raised_ = false;
};

}  // namespace

Result<StartedChild> start_child(const Command& command) {
  std::vector<char*> argv;
  argv.reserve(command.arguments().size() + 2);
  argv.push_back(const_cast<char*>(command.program().c_str()));
  for (const auto& a : command.arguments()) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Without overrides the child gets our environment as it stands.
  std::vector<std::string> override_entries;
  std::vector<char*> envp;
  char* const* child_env = environ;
  if (!command.env_overrides().empty()) {
    for (const auto& [name, value] : command.env_overrides()) override_entries.push_back(name + "=" + value);
    std::vector<std::string_view> inherited, overrides(override_entries.begin(), override_entries.end());
    for (char** e = environ; e && *e; ++e) inherited.emplace_back(*e);
    for (const std::string_view entry : merged_environment(std::move(inherited), overrides, std::equal_to<>())) {
      envp.push_back(const_cast<char*>(entry.data()));  // each view ends where its C string ends
    }
    envp.push_back(nullptr);
    child_env = envp.data();
  }
  const std::vector<std::string> candidates = candidates_for(command.program());
  std::vector<const char*> candidate_paths;
  for (const std::string& c : candidates) candidate_paths.push_back(c.c_str());
  candidate_paths.push_back(nullptr);

  StartedChild child;
  ChildEnds ends;
  if (auto error = make_child_pipes(command, child, ends)) return *error;
  // Inherited, the outputs are ours as they stand.
  const bool inherited = command.outputs_inherited();
  ChildPlan plan{candidate_paths.data(),
                 argv.data(),
                 child_env,
                 fd_of(ends.input),
                 inherited ? 1 : fd_of(ends.output),
                 inherited ? 2 : fd_of(ends.errors()),
                 ::syscall(SYS_getpid)};
  begin_adopting();
  const auto [pid, error] = clone_child(plan);
  if (pid < 0) {
    give_up_adopting();
    return IoError::from_os(error);
  }
  child.os = {static_cast<std::intptr_t>(pid), 0};
  child.token = adopt_child(child.os);
  return child;
}

Served serve_child(StartedChild& child, std::string_view input, OutputSink& out_sink, OutputSink& err_sink,
                   Deadline deadline) {
  using Clock = std::chrono::steady_clock;
  // How often a child whose outputs stay open is asked whether it has exited.
  constexpr auto exit_check = std::chrono::milliseconds(50);
  PipeSignalBlocked pipe_signal;
  PipeEnd in = std::move(child.input), out = std::move(child.output), err = std::move(child.error);
  // Non-blocking, so a child that reads slowly holds up nothing.
  if (in.open()) ::fcntl(fd_of(in), F_SETFL, ::fcntl(fd_of(in), F_GETFL) | O_NONBLOCK);
  if (input.empty()) in.reset();
  // Not on the stack: the calling thread is often fresh (a test's), and a frame this deep would
  // fault in pages that the thread's end gives back.
  constexpr std::size_t buf_size = 65536;
  const std::unique_ptr<char[]> buf(new char[buf_size]);
  // With no pipe left to wait on, the exit is what is waited for, and looked for more often.
  const auto pipes_open = [&] { return in.open() || out.open() || err.open(); };
  const auto check_every = [&] { return pipes_open() ? exit_check : std::chrono::milliseconds(2); };
  auto next_check = Clock::now() + check_every();
  std::optional<Clock::time_point> cut_at;
  bool exited = false;
  while (in.open() || out.open() || err.open() || (deadline && !exited)) {
    const auto now = Clock::now();
    if (deadline && now >= *deadline) {
      child.input = std::move(in);
      child.output = std::move(out);
      child.error = std::move(err);
      return {false, std::nullopt, true};
    }
    if (cut_at && now >= *cut_at) return {true, std::nullopt};
    if (!cut_at && now >= next_check) {
      if (child_has_ended(child.os)) {
        exited = true;
        cut_at = now + output_grace_period;
        if (!pipes_open()) break;
      }
      next_check = now + check_every();
    }
    auto until = cut_at ? *cut_at : next_check;
    if (deadline && *deadline < until) until = *deadline;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd fds[3] = {{fd_of(in), POLLOUT, 0}, {fd_of(out), POLLIN, 0}, {fd_of(err), POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(wait < 0 ? 0 : wait));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {false, IoError::last_os_error()};
    }
    if (ready == 0) continue;
    if (fds[0].revents) {
      const ssize_t n = ::write(fd_of(in), input.data(), input.size());
      if (n > 0) {
        input.remove_prefix(static_cast<std::size_t>(n));
        if (input.empty()) in.reset();
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        // A child that stops reading is its own business: the input ends quietly.
        if (errno == EPIPE) pipe_signal.raised();
        in.reset();
      }
    }
    PipeEnd* readers[2] = {&out, &err};
    OutputSink* sinks[2] = {&out_sink, &err_sink};
    for (int k = 0; k < 2; ++k) {
      if (!fds[k + 1].revents) continue;
      const ssize_t n = ::read(fd_of(*readers[k]), buf.get(), buf_size);
      if (n > 0) {
        sinks[k]->append(std::string_view(buf.get(), static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        readers[k]->reset();
      }
    }
  }
  return {false, std::nullopt};
}

Result<ExitStatus> reap_child_exit(StartedChild& child) noexcept {
  const auto pid = static_cast<pid_t>(child.os.process);
  // Waited for without reaping: until the registry reaps it, the pid and its group's id stay
  // ours, so the group can be killed without reaching a stranger that reused the number.
  siginfo_t exited{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  // What the child left running in its group (helpers it did not wait for) ends with it.
  ::kill(-pid, SIGKILL);
  int status = 0;
  int error = 0;
  release_child_reaping(child.token, [&] {
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        error = errno;
        return;
      }
    }
  });
  if (error != 0) return IoError::from_os(error);
  if (WIFEXITED(status)) return ExitStatus{static_cast<std::uint32_t>(WEXITSTATUS(status))};
  if (WIFSIGNALED(status)) return ExitStatus{signal_exit_base + static_cast<std::uint32_t>(WTERMSIG(status))};
  return ExitStatus{signal_exit_base};  // not reachable without WUNTRACED; never success
}

void stop_child(StartedChild& child) noexcept {
  ask_child_to_end(child.os);
  const auto give_up = std::chrono::steady_clock::now() + stop_grace_period;
  while (!child_has_ended(child.os) && std::chrono::steady_clock::now() < give_up) {
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
  kill_child(child.os);
}

void abandon_child(StartedChild& child) noexcept {
  child.input.reset();
  child.output.reset();
  child.error.reset();
  kill_child(child.os);
  release_child_reaping(child.token, [&] { reap_child(child.os); });
}

}  // namespace detail

}  // namespace platform
