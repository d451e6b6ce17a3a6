#pragma once
// The real standard output and error handles: the standard handles, or the duplicates kept
// while the outputs are diverted into the process's own pipe.

#include <windows.h>

#include "platform/stdio.hpp"

namespace platform::detail {

HANDLE real_std_handle(StdStream stream) noexcept;

}  // namespace platform::detail
