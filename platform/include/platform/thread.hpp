#pragma once
// Thread facilities: operating-system thread ids and names, hardware concurrency.

#include <cstdint>
#include <string_view>

namespace platform {

// The operating system's identifier of the calling thread (gettid / GetCurrentThreadId).
std::uint64_t current_thread_id() noexcept;
// Gives the calling thread a name the system's tools show; shortened where the platform
// limits the length; failures are ignored.
void set_current_thread_os_name(std::string_view name) noexcept;
// Hardware threads available to the process; 0 when the platform cannot tell.
unsigned available_parallelism() noexcept;
// Whether the process's main thread has a stack of bounded size, as a new thread's is: POSIX,
// a finite stack limit (a new thread gets that same size); Windows, always (the executable's
// reserve, for every thread). With no limit, a runaway recursion on the main thread would take
// memory until none is left instead of overflowing.
bool main_thread_stack_bounded() noexcept;

}  // namespace platform
