#pragma once
// What the crash handlers of crash_posix.cpp and crash_windows.cpp share, in crash.cpp.

#include <string_view>

#include "platform/crash.hpp"

namespace platform::detail {

// Keeps the notice that notice_crash runs.
void set_crash_notice(CrashNotice notice) noexcept;

// For the first crash of the process: runs the notice, naming the crash, then ends what the
// process owns. A crash on another thread after that waits here for the first to end the
// process: a second notice would only cut the first short. Async-signal-safe on POSIX.
void notice_crash(std::string_view what) noexcept;

}  // namespace platform::detail
