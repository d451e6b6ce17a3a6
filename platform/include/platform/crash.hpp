#pragma once
// Crashes the process cannot survive: fatal signals on POSIX (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, and SIGQUIT, which asks for such an end), unhandled exceptions on Windows (access
// violations, stack overflow...) and abort. On the crashing thread, the children the process
// owns are killed, a notice runs, the children are reaped and the temporary directories
// removed, each step bounded in time; then the crash takes its own course (the handler or
// filter that was there before, else the system's), so the process still ends by the same
// signal or with the same exception code. Only in the process that installed them: a child
// that a test fork()s crashes as if there were no handlers.

#include <string_view>
#include <vector>

namespace platform {

// For a process whose parent reports its crash: the system adds no report of its own (Windows:
// no error dialog, no debugger's dump on standard error); nothing to do on POSIX.
void leave_crash_reports_to_the_parent() noexcept;

// Waits about a millisecond; safe inside a signal handler or an exception filter.
void pause_in_crash() noexcept;

// Runs inside a signal handler or an unhandled-exception filter: only async-signal-safe work
// (no lock, no allocation; write_in_crash to write). `what` names the crash, e.g.
// "SIGSEGV (segmentation fault)" or "exception 0xC0000005 (access violation)".
using CrashNotice = void (*)(std::string_view what) noexcept;

// Installs the handlers, once; the notice runs at most once per process (a second crash on
// another thread waits, boundedly, for the first to end the process, then ends it itself).
void install_crash_notice(CrashNotice notice) noexcept;

// Lets the calling thread report a stack overflow of its own while this lives: an alternate
// signal stack on POSIX, a stack guarantee on Windows. The process's first thread gets one
// from install_crash_notice, the runner's test threads and those of spawn_thread get theirs.
// A POSIX thread without one (a plain std::thread a test starts) that overflows its stack is
// ended by the system with SIGSEGV before any handler can run: no notice, nothing cleaned.
class CrashStack {
 public:
  CrashStack() noexcept;
  // With a stack lent by CrashStacks (null: as above), so that the thread allocates nothing. The
  // thread keeps the stack until it ends, past this object, which is why it is given back only
  // once the thread has ended.
  explicit CrashStack(void* lent) noexcept;
  ~CrashStack();
  CrashStack(const CrashStack&) = delete;
  CrashStack& operator=(const CrashStack&) = delete;

 private:
  void* memory_ = nullptr;    // made here, freed here
  bool installed_ = false;    // a stack (made or lent) is the thread's (POSIX)
  void* previous_ = nullptr;  // the alternate stack the thread had before (POSIX)
  unsigned long previous_size_ = 0;
  int previous_flags_ = 0;
};

// Stacks for CrashStack, lent to threads that the lender starts and joins (a run's workers):
// one is made for each thread running at once, not for each thread, and none by the thread.
// Windows needs none (its guarantee is part of the thread's own stack): lend answers null.
class CrashStacks {
 public:
  CrashStacks() = default;
  // Frees the stacks given back; one still lent is the caller's to give back or abandon.
  ~CrashStacks();
  CrashStacks(const CrashStacks&) = delete;
  CrashStacks& operator=(const CrashStacks&) = delete;

  // A stack for a thread about to start; null when memory is short (the thread makes its own).
  void* lend() noexcept;
  // Once the thread it was lent to has ended.
  void give_back(void* stack) noexcept;
  // For a thread that is left to end on its own: its stack is never freed, and stays reachable
  // (a leak checker would otherwise call it lost).
  static void abandon(void* stack) noexcept;

 private:
  std::vector<void*> free_;
};

}  // namespace platform
