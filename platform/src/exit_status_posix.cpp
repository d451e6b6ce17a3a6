// A child's end as POSIX reports it: an exit code, or 0x100 + the number of the signal that
// killed it (process_posix.cpp).
#include <string>

#include "platform/process.hpp"
#include "signal_names.hpp"

namespace platform {

std::optional<std::string> ExitStatus::crash_name() const {
  constexpr std::uint32_t signal_exit_base = 0x100;
  if (code <= signal_exit_base) return std::nullopt;
  const int number = static_cast<int>(code - signal_exit_base);
  if (const char* name = detail::signal_name(number)) return std::string(name);
  return "signal " + std::to_string(number);
}

}  // namespace platform
