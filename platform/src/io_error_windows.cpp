/*
 * Builds IoErrors from Windows codes: last_os_error reads the calling thread's last error, and
 * from_os stores its kind, its number and the system's text. Winsock codes go through the same
 * switch.
 */
#include <windows.h>

#include "platform/io_error.hpp"
#include "win_text.hpp"

namespace platform {

namespace {

ErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND: return ErrorKind::not_found;
    case ERROR_ACCESS_DENIED: return ErrorKind::permission_denied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return ErrorKind::already_exists;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // "The pipe is being closed": the reader has gone
      return ErrorKind::broken_pipe;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return ErrorKind::invalid_input;
    case WSAEWOULDBLOCK: return ErrorKind::would_block;
    case ERROR_OPERATION_ABORTED:
    case WSAEINTR: return ErrorKind::interrupted;
    default: return ErrorKind::other;
  }
}

std::string system_message(DWORD code) {
  wchar_t buf[2048];
  // No arguments are passed, so inserts such as %1 must stay as plain text. The result counts
  // characters without the terminating null.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf / sizeof buf[0], nullptr);
  // Zero means failure, such as a code the system has no text for; the number then stands in.
  if (n == 0) return "unknown error " + std::to_string(code);
  // The system ends its messages with a line break.
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
  // "Access is denied." plus its line break is 19 characters; the loop leaves n at 17.
  return detail::from_wide(std::wstring_view(buf, n));
}

}  // namespace

IoError IoError::from_os(int code) {
  IoError e;
  const DWORD os = static_cast<DWORD>(code);
  e.kind = kind_of(os);
  e.os_code = code;
  e.message = system_message(os);
  return e;
}

// Call it before any other API call can replace the thread's last error.
IoError IoError::last_os_error() { return from_os(static_cast<int>(::GetLastError())); }

}  // namespace platform
