#pragma once
// The calling thread's stack, for failure reports.

#include <string>

namespace platform {

// "stack backtrace:\n" and one frame a line: "  {n}: {symbol or module+offset or address}\n".
std::string capture_backtrace();

}  // namespace platform
