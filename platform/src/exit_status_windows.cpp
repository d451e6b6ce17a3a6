// A child's end as Windows reports it: one 32-bit code, an NTSTATUS of error severity
// (0xC0000000 and above) when an exception ended it.
#include <string>

#include "platform/process.hpp"
#include "signal_names.hpp"

namespace platform {

std::optional<std::string> ExitStatus::crash_name() const {
  if (code < 0xC0000000u) return std::nullopt;
  char text[96];
  return std::string(text, detail::exception_name(code, text));
}

}  // namespace platform
