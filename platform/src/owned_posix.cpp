// Ending children and taking interrupts on POSIX. Each child leads a process group of its
// own (Command::run starts it so), so one kill reaches everything it started; and the
// interrupts are taken by sigwait on a thread of their own, where anything may be done.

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

#include "owned_registry.hpp"
#include "platform/owned.hpp"

namespace platform {

namespace detail {

void kill_child(const OwnedChild& child) noexcept {
  const auto pid = static_cast<pid_t>(child.process);
  if (pid > 0) ::kill(-pid, SIGKILL);
}

void reap_child(const OwnedChild& child) noexcept {
  const auto pid = static_cast<pid_t>(child.process);
  if (pid <= 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
  for (bool removed = true; removed;) {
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

const char* signal_name(int signal) noexcept {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal";
}

[[noreturn]] void take_interrupt(sigset_t watched, void (*on_interrupt)(std::string_view) noexcept) noexcept {
  int signal = 0;
  while (::sigwait(&watched, &signal) != 0) {
  }
  release_owned();
  on_interrupt(signal_name(signal));
  // Ended by the signal itself, so the parent sees it (a shell shows 128 + its number).
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

void watch_interrupts(void (*on_interrupt)(std::string_view signal_name) noexcept) {
  static std::atomic<bool> watching{false};
  if (watching.exchange(true)) return;
  sigset_t watched;
  sigemptyset(&watched);
  bool any = false;
  for (int signal : interrupts) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // e.g. SIGINT of a background job
    sigaddset(&watched, signal);
    any = true;
  }
  if (!any) return;
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &watched, &before);
  try {
    std::thread(take_interrupt, watched, on_interrupt).detach();
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their default action.
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

}  // namespace platform
