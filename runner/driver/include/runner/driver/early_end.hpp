#pragma once
// How a run that ends early says so. Every early end writes one line that names the tests in
// flight (in_flight.hpp) in the same words, " while running test A", " while running tests A,
// B" (byte order) or " while no test was running":
//
//   a crash            "\nerror: the process crashed with {what}{tests}\n"
//   an interrupt       "error: the run was interrupted by {what}{tests}\n"
//   a process exit     "error: the process was asked to exit before the run finished{tests}\n"
//   a time limit       "error: the run was stopped: {what}{tests}\n"
//   an unseen end      "\nerror: the process ended where none of its handlers could run (a
//                      stack overflow on a std::thread, SIGKILL, _exit or a signal it does
//                      not handle){tests}\n", written by the watch outside the process
//                      (platform/unseen_end.hpp)
//
// A crash (and an unseen end) first writes what the crashing test wrote and nobody has read
// yet (its capture, and what waits in the pipe below the streams), where the abort hook
// would, so that its own evidence (an assert's message, the C library's complaint) is not
// lost; at most the last MiB of the capture and a MiB of the pipe.
//
// A crash, an unseen end and an interrupt follow it with the failure sections of the tests
// that had already failed, which the report would only have written at the end; they are kept
// formatted beforehand, so that a signal handler writes them without allocating or locking.

#include <optional>
#include <string>
#include <string_view>

#include "platform/crash.hpp"

namespace runner::detail {

enum class EarlyEnd { crash, interrupt, early_exit, time_limit, unseen };

// The notice as it would be written now. `reported`: the run's report already holds the
// failure sections (an interrupted run that finished its report), so they are not repeated.
std::string early_end_text(EarlyEnd end, std::string_view what, bool reported = false);

// Writes the notice to standard error: under the stream's lock, or from a signal handler.
void write_early_end(EarlyEnd end, std::string_view what, bool reported = false) noexcept;
void write_early_end_in_crash(EarlyEnd end, std::string_view what) noexcept;

// The abort hook wrote the evidence already: the crash that follows does not again.
void mark_crash_evidence_written() noexcept;

// A failed test's section ("---- NAME stdout ----" and its output, as the failures section
// shows it), kept for an early end that may come. The driver's thread only.
// A failed-with-message outcome's message comes apart from its output, as
// append_failure_section takes it.
void remember_failure(std::string_view name, std::string_view captured,
                      std::optional<std::string_view> outcome_message = std::nullopt);
// A new run starts with none. What a handler may still be walking is kept, never freed.
void forget_failures() noexcept;

// While a run is in flight, an interrupt first asks its driver, through the run's channel, to
// end the run with a report of what it knows (the tests cut short as errors, the summary
// marked interrupted, the JUnit file complete), and waits a few seconds at most for it; the
// children it waits on end after that.
class Channel;
class InterruptDesk {
 public:
  explicit InterruptDesk(Channel& channel) noexcept;
  ~InterruptDesk();
  InterruptDesk(const InterruptDesk&) = delete;
  InterruptDesk& operator=(const InterruptDesk&) = delete;
};
// The driver's answer: the report of the interrupted run is written.
void interrupted_run_reported() noexcept;

// Installs the crash notice (platform/crash.hpp) and the interrupt watch (platform/owned.hpp),
// once per process; both write their early end, unless quiet (a process that runs one test for
// another, which says itself how that process ended). What the process owns goes either way.
void install_early_end_notices(bool quiet) noexcept;

// The notice that the watch of an unseen end writes; none for a quiet process.
platform::CrashNotice unseen_end_notice(bool quiet) noexcept;

}  // namespace runner::detail
