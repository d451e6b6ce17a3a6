/*
 * Names error kinds in fixed English words and builds or prints IoError values; debug() takes its
 * kind text from kind_name, so the two agree.
 */
#include "platform/io_error.hpp"

// from_os and last_os_error live in io_error_posix.cpp / io_error_windows.cpp.

namespace platform {

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found: return "not found";
    case ErrorKind::permission_denied: return "permission denied";
    case ErrorKind::already_exists: return "already exists";
    case ErrorKind::broken_pipe: return "broken pipe";
    case ErrorKind::would_block: return "would block";
    case ErrorKind::invalid_input: return "invalid input";
    case ErrorKind::invalid_data: return "invalid data";
    case ErrorKind::write_zero: return "write zero";
    case ErrorKind::unexpected_eof: return "unexpected end of file";
    case ErrorKind::interrupted: return "interrupted";
    // No default label, so a compiler can warn when a new kind lacks a case; a value outside the
    // enumerators also ends at "other".
    case ErrorKind::other: break;
  }
  return "other";
}

IoError IoError::custom(ErrorKind kind, std::string message) {
  IoError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

std::string IoError::debug() const {
  std::string out = "IoError { kind: ";
  out += kind_name(kind);
  // Tests whether a code is present, not its value: a code of 0 is still printed.
  if (os_code) {
    out += ", code: ";
    out += std::to_string(*os_code);
  }
  out += ", message: \"";
  out += message;
  out += "\" }";
  return out;
}

}  // namespace platform
