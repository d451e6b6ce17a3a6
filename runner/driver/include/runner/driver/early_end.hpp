#pragma once
// How a run that ends early says so. Every early end writes one line that names the tests in
// flight (in_flight.hpp) in the same words, " while running test A", " while running tests A,
// B" (byte order) or " while no test was running":
//
//   a crash            "\nerror: the process crashed with {what}{tests}\n"
//   an interrupt       "error: the run was interrupted by {what}{tests}\n"
//   a process exit     "error: the process was asked to exit before the run finished{tests}\n"
//   a time limit       "error: the run was stopped: {what}{tests}\n"
//
// A crash first writes what the crashing test wrote and nobody has read yet (its capture, and
// what waits in the pipe below the streams), where the abort hook would, so that its own
// evidence (an assert's message, the C library's complaint) is not lost; at most the last
// MiB of the capture and a MiB of the pipe.
//
// A crash and an interrupt follow it with the failure sections of the tests that had already
// failed, which the report would only have written at the end; they are kept formatted
// beforehand, so that a signal handler writes them without allocating or locking.

#include <string>
#include <string_view>

namespace runner::detail {

enum class EarlyEnd { crash, interrupt, early_exit, time_limit };

// The notice as it would be written now.
std::string early_end_text(EarlyEnd end, std::string_view what);

// Writes the notice to standard error: under the stream's lock, or from a signal handler.
void write_early_end(EarlyEnd end, std::string_view what) noexcept;
void write_early_end_in_crash(EarlyEnd end, std::string_view what) noexcept;

// The abort hook wrote the evidence already: the crash that follows does not again.
void mark_crash_evidence_written() noexcept;

// A failed test's section ("---- NAME stdout ----" and its output, as the failures section
// shows it), kept for an early end that may come. The driver's thread only.
void remember_failure(std::string_view name, std::string_view captured);
// A new run starts with none. What a handler may still be walking is kept, never freed.
void forget_failures() noexcept;

// Installs the crash notice (platform/crash.hpp) and the interrupt watch (platform/owned.hpp),
// once per process; both write their early end, unless quiet (a process that runs one test for
// another, which says itself how that process ended). What the process owns goes either way.
void install_early_end_notices(bool quiet) noexcept;

}  // namespace runner::detail
