// No Windows console here: there are no text attributes to read or set.
#include "platform/console.hpp"

namespace platform {

bool system_has_console() noexcept { return false; }

std::optional<std::uint16_t> stdout_console_attributes() noexcept { return std::nullopt; }

bool set_stdout_console_attributes(std::uint16_t /*attributes*/) noexcept { return false; }

}  // namespace platform
