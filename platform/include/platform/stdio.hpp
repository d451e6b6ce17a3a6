#pragma once
// The process's standard output and standard error as raw byte sinks. Writes go straight to
// the file descriptor / handle: no runtime buffer, no newline translation, partial writes
// continued, interrupted writes retried, a zero-byte write reported as an error.

#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

enum class StdStream { out, err };

IoStatus write_all(StdStream stream, std::string_view bytes);

// Once at start-up: ignore SIGPIPE on POSIX (a closed pipe becomes an EPIPE write error) and
// keep a closed standard descriptor taken, so that it still fails as closed but no file
// opened later lands on it; put the standard streams in binary mode on Windows (no carriage
// returns added).
void prepare_standard_streams() noexcept;

// Standard output counts as a terminal: isatty on POSIX; on Windows, its console mode can be
// read, or it is a pipe whose name (after its last backslash) begins with "msys-" or
// "cygwin-" and contains "-pty".
bool stdout_is_terminal() noexcept;

}  // namespace platform
