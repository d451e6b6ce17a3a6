// The msys/cygwin pseudo-terminal test on a pipe name: plain text logic, built on every
// platform so that it is tested everywhere.
#include "platform/console.hpp"

namespace platform {

bool is_msys_pty_pipe_name(std::string_view name) noexcept {
  std::size_t slash = name.rfind('\\');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const bool msys_or_cygwin = name.substr(0, 5) == "msys-" || name.substr(0, 7) == "cygwin-";
  return msys_or_cygwin && name.find("-pty") != std::string_view::npos;
}

}  // namespace platform
