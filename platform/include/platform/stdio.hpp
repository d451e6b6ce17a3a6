#pragma once
// The process's standard output and standard error as raw byte sinks. Writes go straight to
// the file descriptor / handle: no runtime buffer, no newline translation, partial writes
// continued, interrupted writes retried, a zero-byte write reported as an error.
//
// While the outputs are diverted (OutputDiversion), these are the real outputs the process was
// started with, kept as duplicates; descriptors 1 and 2 then lead into the diversion's pipe.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/result.hpp"

namespace platform {

enum class StdStream { out, err };

// The lock of a real standard stream. write_all holds it for a whole piece, so pieces of
// different threads never splice; whoever must keep a stream to itself (the abort hook) takes
// it and then writes with write_all_unlocked.
std::mutex& stream_lock(StdStream stream) noexcept;

IoStatus write_all(StdStream stream, std::string_view bytes);
// write_all for a caller that already holds stream_lock(stream).
IoStatus write_all_unlocked(StdStream stream, std::string_view bytes);
// For a signal handler or an unhandled-exception filter: no lock, no allocation, errors
// ignored.
void write_in_crash(StdStream stream, std::string_view bytes) noexcept;

// Once at start-up: ignore SIGPIPE and SIGXFSZ on POSIX (a closed pipe or a file past the
// file-size limit becomes a write error, EPIPE or EFBIG) and keep a closed standard descriptor
// taken, so that it still fails as closed but no file opened later lands on it; put the
// standard streams in binary mode on Windows (no carriage returns added).
void prepare_standard_streams() noexcept;

// For a process that runs one test and ends: from now on the real outputs are duplicates of
// standard output and error as they are now (not inherited), so that what the process writes
// as the runner (a failure report) reaches them whatever the test then does to descriptors 1
// and 2 (on Windows to the standard handles). Not while the outputs are diverted.
void keep_standard_outputs() noexcept;

// Standard output counts as a terminal: isatty on POSIX; on Windows, its console mode can be
// read, or it is a pipe whose name (after its last backslash) begins with "msys-" or
// "cygwin-" and contains "-pty". The real standard output, also while it is diverted.
bool stdout_is_terminal() noexcept;

// Standard output and standard error led into one pipe that this process reads: descriptors 1
// and 2 (on Windows also the standard handles), so that whatever writes to them (the C
// library, a raw write, a child process inheriting them) writes into the pipe. The real
// outputs stay reachable through write_all. One diversion at a time.
class OutputDiversion {
 public:
  virtual ~OutputDiversion() = default;
  // Waits until the pipe holds something. False once stop() was called.
  virtual bool wait() = 0;
  // Reads what the pipe holds now into `buffer`, without waiting; 0 when it is empty.
  virtual std::size_t read_now(char* buffer, std::size_t size) = 0;
  // Writes into the pipe, as a write to descriptor 1 would, also after a test closed it; the
  // bytes then keep their order with everything else the pipe carries. False on an error.
  virtual bool write_into(std::string_view bytes) = 0;
  // Puts the real outputs back on descriptors 1 and 2 and makes wait() return false. What
  // still writes into the pipe afterwards is never read.
  virtual void stop() = 0;
};

Result<std::unique_ptr<OutputDiversion>> divert_standard_outputs();

}  // namespace platform
