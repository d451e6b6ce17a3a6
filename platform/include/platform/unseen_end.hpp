#pragma once
// An end of the process that none of its own handlers sees, and a watch that does their work
// all the same.

#include "platform/crash.hpp"

namespace platform {

// While one lives, a watcher that shares the process's memory but not its fate waits for the
// process to end (Linux). Should it end where no handler of its own could run (a stack
// overflow on a thread without a crash stack, SIGKILL to the process alone, _exit, a signal
// nobody handles), the watcher kills what the children left in their process groups (the
// children themselves die with the process, by their death signal), runs `notice` (none:
// null) as a crash handler would, and removes the temporary directories, each step bounded.
// After an end of the process's own that was cut short it removes what that end left, and
// writes nothing. The process's exit status stays what ended it. Without a notice there is
// nothing to do before the process owns a child or a directory, so the watcher starts with the
// first of them, on whichever thread enters it. It works in the process this program started
// as; anywhere else, and on Windows, where the children's job objects end them with the
// process and nothing else can be done, it does nothing. A SIGKILL to the whole process group
// takes the watcher too. One at a time.
class UnseenEndWatch {
 public:
  explicit UnseenEndWatch(CrashNotice notice) noexcept;
  ~UnseenEndWatch();
  UnseenEndWatch(const UnseenEndWatch&) = delete;
  UnseenEndWatch& operator=(const UnseenEndWatch&) = delete;
};

}  // namespace platform
