// Text attributes of the console screen buffer behind the standard output handle. Any failure
// (redirected output, no console) reads as "no attributes" / "not set"; callers ignore it.
#include <windows.h>

#include "platform/console.hpp"
#include "win_std_handle.hpp"

namespace platform {

bool system_has_console() noexcept { return true; }

std::optional<std::uint16_t> stdout_console_attributes() noexcept {
  HANDLE out = detail::real_std_handle(StdStream::out);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return std::nullopt;
  return static_cast<std::uint16_t>(info.wAttributes);
}

bool set_stdout_console_attributes(std::uint16_t attributes) noexcept {
  HANDLE out = detail::real_std_handle(StdStream::out);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  return SetConsoleTextAttribute(out, attributes) != 0;
}

}  // namespace platform
