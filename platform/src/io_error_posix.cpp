/*
 * Builds IoErrors from errno values: last_os_error passes errno to from_os, which stores the code,
 * its kind and the system's text.
 */
#include <cerrno>
#include <system_error>

#include "platform/io_error.hpp"

namespace platform {

namespace {

ErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::not_found;
    case EACCES:
    case EPERM: return ErrorKind::permission_denied;
    case EEXIST: return ErrorKind::already_exists;
    case EPIPE: return ErrorKind::broken_pipe;
    case EAGAIN: return ErrorKind::would_block;
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, this second label would be a duplicate case and fail to
    // compile.
    case EWOULDBLOCK: return ErrorKind::would_block;
#endif
    case EINVAL: return ErrorKind::invalid_input;
    case EINTR: return ErrorKind::interrupted;
    default: return ErrorKind::other;
  }
}

}  // namespace

IoError IoError::from_os(int code) {
  IoError e;
  e.kind = kind_of(code);
  e.os_code = code;
  // The system category gives strerror's text without strerror's shared buffer.
  e.message = std::system_category().message(code);
  return e;
}

// Call it straight after the failure, before another library call can overwrite errno.
IoError IoError::last_os_error() { return from_os(errno); }

}  // namespace platform
