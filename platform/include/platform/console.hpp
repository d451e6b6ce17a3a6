#pragma once
// The Windows console text attributes of the standard output handle. Elsewhere there is no
// console: reads give nothing and sets fail.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Whether this system has the Windows console behind its standard handles.
bool system_has_console() noexcept;

std::optional<std::uint16_t> stdout_console_attributes() noexcept;
// false when the attributes could not be set (not a console).
bool set_stdout_console_attributes(std::uint16_t attributes) noexcept;
// Whether a pipe name, as the system reports it, names an msys or cygwin pseudo-terminal:
// after its last backslash it begins with "msys-" or "cygwin-" and contains "-pty".
bool is_msys_pty_pipe_name(std::string_view name) noexcept;

}  // namespace platform
