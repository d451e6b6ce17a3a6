// Ending children and taking interrupts on POSIX. Each child leads a process group of its
// own (Command::run starts it so), so one kill reaches everything it started, and the child
// itself is signalled too, in case it left that group. An interrupt's handler only wakes a
// thread of its own through a pipe, and that thread, where anything may be done, ends the
// run; no signal is blocked anywhere, so whatever a test starts gets them as usual.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "crash_handling.hpp"
#include "deferred_start.hpp"
#include "owned_registry.hpp"
#include "platform/owned.hpp"

namespace platform {

namespace detail {

void kill_child(const OwnedChild& child) noexcept {
  const auto pid = static_cast<pid_t>(child.process);
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

bool ask_child_to_end(const OwnedChild& child) noexcept {
  const auto pid = static_cast<pid_t>(child.process);
  if (pid <= 0) return false;
  // Once only: the group holds the child unless it left it, and a second SIGTERM would reach a
  // child of this runner as a second interrupt, which ends it at once, its homes half removed.
  if (::kill(-pid, SIGTERM) != 0 || ::getpgid(pid) != pid) ::kill(pid, SIGTERM);
  return true;
}

bool child_has_ended(const OwnedChild& child) noexcept {
  siginfo_t info{};
  const auto pid = static_cast<id_t>(child.process);
  if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid != 0;
}

void reap_child(const OwnedChild& child) noexcept {
  const auto pid = static_cast<pid_t>(child.process);
  if (pid <= 0) return;
  // Killed beforehand, so it goes at once, unless the system is stuck (a process in
  // uninterruptible sleep); then it is left unreaped rather than waited for without end.
  constexpr int tries = 10000;  // about ten seconds
  int status = 0;
  for (int tried = 0; tried < tries && !crash_time_up(); ++tried) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done != 0 && !(done < 0 && errno == EINTR)) return;
    pause_for_ms(1);
  }
}

namespace {

// Deep enough for any home a case makes; each level holds a buffer on the alternate signal
// stack, which bounds it.
constexpr int crash_removal_depth = 12;

// Removes `name` in the directory `parent` with system calls alone: unlinked when it is not a
// directory, otherwise emptied (after its owner gets read, write and search) and removed.
// True when it is gone. Entries removed while the directory is read may hide others from the
// same reading, so it is read again while a reading removes anything.
bool remove_at(int parent, const char* name, int depth) noexcept {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  // Not unlinked: a directory (which the system may report by EISDIR, EPERM or EACCES), or
  // something this process may not remove, which the directory open below refuses too.
  if (depth == crash_removal_depth) return false;
  int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    ::fchmodat(parent, name, S_IRWXU, 0);
    dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
  }
  ::fchmod(dir, S_IRWXU);
  alignas(dirent64) char buffer[1024];
  for (bool removed = true; removed && !crash_time_up();) {
    removed = false;
    ::lseek(dir, 0, SEEK_SET);
    for (ssize_t length; (length = ::getdents64(dir, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < length;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (remove_at(dir, entry->d_name, depth + 1)) removed = true;
      }
    }
  }
  ::close(dir);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

void remove_tree_at_crash(const char* path) noexcept { remove_at(AT_FDCWD, path, 0); }

}  // namespace detail

namespace {

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The first interrupt ends children, names the cut-short tests and removes homes in this
// time, or the process ends at once all the same.
constexpr unsigned interrupt_seconds = 10;

const char* signal_name(int signal) noexcept {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal";
}

// Recorded before main: a fork()ed child keeps the value and sees another pid.
std::atomic<pid_t> original_pid{0};
[[maybe_unused]] const bool original_recorded = in_original_process();

// The interrupt's pipe: the handler writes the signal's number, the thread reads it.
int wake_read = -1;
int wake_write = -1;
std::atomic<int> interrupts_seen{0};

// With nothing to say at an interrupt, there is nothing to do at one until the process owns a
// child or a directory: until then the signals keep their default action, and the pipe, the
// thread and the handlers come with the first thing owned.
detail::DeferredStart deferred_interrupts;

void on_interrupt_signal(int signal) noexcept {
  const int saved_errno = errno;
  if (!in_original_process()) {
    // A fork()ed child ends as the signal says, as it would without this process's hooks
    // (the signal stays blocked until the handler returns).
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
  } else if (detail::crash_under_way()) {
    // The crash ends the process with its own status, once it has ended what is owned.
  } else if (interrupts_seen.fetch_add(1) == 0) {
    const auto byte = static_cast<unsigned char>(signal);
    static_cast<void>(::write(wake_write, &byte, 1));
  } else {
    // A second interrupt: whatever holds the first up, the end comes now.
    detail::bound_step(interrupt_seconds, signal);
    detail::release_owned_at_crash();
    detail::end_unseen_end_watch();
    detail::end_by_signal(signal);
  }
  errno = saved_errno;
}

[[noreturn]] void take_interrupt(void (*on_interrupt)(std::string_view) noexcept) noexcept {
  unsigned char byte = 0;
  while (::read(wake_read, &byte, 1) != 1) {
    // Only an interruption can end the read early: the write end is never closed.
  }
  const int signal = byte;
  detail::bound_step(interrupt_seconds, signal);
  // The notice first: it may let the run report what it knows while the children it waits on
  // still stand; then they end.
  if (on_interrupt != nullptr) on_interrupt(signal_name(signal));
  release_owned();
  // Ended by the signal itself, so the parent sees it (a shell shows 128 + its number).
  detail::end_by_signal(signal);
}

void take_interrupts(void (*on_interrupt)(std::string_view signal_name) noexcept) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The handler must never block; one byte is all it ever writes.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  wake_read = fds[0];
  wake_write = fds[1];
  try {
    std::thread(take_interrupt, on_interrupt).detach();
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their default action.
    return;
  }
  struct sigaction action {};
  action.sa_handler = on_interrupt_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls of the tests go on as if nothing happened.
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  for (int signal : interrupts) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)
      continue;  // e.g. a background job's SIGINT
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

namespace detail {

void start_deferred_watches() noexcept {
  if (!in_original_process()) return;
  deferred_interrupts.start_if_armed([] {
    try {
      take_interrupts(nullptr);
    } catch (...) {
      // Out of memory: the signals keep their default action.
    }
  });
  start_deferred_unseen_end_watch();
}

}  // namespace detail

bool in_original_process() noexcept {
  pid_t recorded = original_pid.load();
  if (recorded == 0) {
    const pid_t self = ::getpid();
    if (original_pid.compare_exchange_strong(recorded, self)) return true;
  }
  return recorded == ::getpid();
}

void watch_interrupts(void (*on_interrupt)(std::string_view signal_name) noexcept) {
  static std::atomic<bool> watching{false};
  if (watching.exchange(true)) return;
  static_cast<void>(in_original_process());
  if (on_interrupt == nullptr) {
    deferred_interrupts.arm();
    return;
  }
  take_interrupts(on_interrupt);
}

}  // namespace platform
