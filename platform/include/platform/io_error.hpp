#pragma once
// The one error type of the platform layer: what went wrong, and for an operating-system
// error its code and the system's own message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ErrorKind : std::uint8_t {
  not_found,
  permission_denied,
  already_exists,
  broken_pipe,
  would_block,
  invalid_input,
  invalid_data,
  write_zero,
  unexpected_eof,
  interrupted,
  other,
};

// Lower-case words, as the debug description shows the kind ("broken pipe").
std::string_view kind_name(ErrorKind kind);

struct IoError {
  ErrorKind kind = ErrorKind::other;
  std::optional<int> os_code;  // errno on POSIX, GetLastError() on Windows
  std::string message;         // the system's message for os_code, or our own text

  // An error from the operating system: kind derived from the code, message from the system.
  static IoError from_os(int code);
  // The calling thread's last operating-system error (errno / GetLastError()).
  static IoError last_os_error();
  static IoError custom(ErrorKind kind, std::string message);

  // "IoError { kind: broken pipe, code: 32, message: \"Broken pipe\" }" for an OS error,
  // "IoError { kind: write zero, message: \"failed to write whole buffer\" }" otherwise.
  std::string debug() const;
};

// The outcome of an operation that yields nothing but may fail: empty means success.
using IoStatus = std::optional<IoError>;

}  // namespace platform
