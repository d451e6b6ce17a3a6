#pragma once
// What the crash handlers of crash_posix.cpp and crash_windows.cpp share, in crash.cpp, and the
// system parts that crash.cpp and the early ends of owned_*.cpp use.

#include <string_view>

#include "platform/crash.hpp"

namespace platform::detail {

// Keeps the notice that notice_crash runs.
void set_crash_notice(CrashNotice notice) noexcept;

// For the first crash of the process: ends every child at once, runs the notice naming the
// crash, then reaps the children and removes the temporary directories, each step bounded in
// time (`signal` ends the process should one overrun). It does nothing in a child that a test
// fork()ed: the notice and what is owned belong to the original process. A crash on another
// thread after the first waits here, boundedly, for the first to end the process: a second
// notice would only cut the first short. The caller then lets the crash take its own course.
// Async-signal-safe on POSIX.
void notice_crash(std::string_view what, int signal) noexcept;

// True once a crash has begun: an interrupt then leaves the end to the crash, whose status
// the process must keep.
bool crash_under_way() noexcept;

// An end of the process's own is complete: the watch of an unseen end (unseen_end.hpp) is
// told to go, and is gone when this returns (or after two seconds, whatever holds it up). For
// the last step before the process ends; nothing without a watch. Async-signal-safe.
void end_unseen_end_watch() noexcept;
// A watch that waits for the first thing owned (unseen_end.hpp) starts its watcher now; once
// this returns on any thread, it is up. Nothing otherwise.
void start_deferred_unseen_end_watch() noexcept;

// System parts (crash_posix.cpp, crash_windows.cpp), all async-signal-safe on POSIX.
//
// Starts a step of an early end that the calling thread must finish within `seconds`: once
// they pass, crash_time_up() holds and a blocking call on this thread returns (interrupted);
// a second later the process ends at once by `signal`. 0 ends the bound. POSIX: an alarm.
// Windows: nothing; its steps are bounded by their own waits.
void bound_step(unsigned seconds, int signal) noexcept;
bool crash_time_up() noexcept;
void pause_for_ms(unsigned milliseconds) noexcept;

#ifndef _WIN32
// Ends the process by `signal` now, with its default action, as if it had not been handled.
[[noreturn]] void end_by_signal(int signal) noexcept;
#endif

}  // namespace platform::detail
