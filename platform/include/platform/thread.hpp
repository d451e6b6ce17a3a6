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

}  // namespace platform
