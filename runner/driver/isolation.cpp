// The parent's side of a process per test.
#include "runner/driver/isolation.hpp"

#include <charconv>
#include <utility>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/in_flight.hpp"
#include "runner/driver/isolated_result.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/driver/worker.hpp"
#include "runner/failure.hpp"

namespace runner::detail {

// Gathers what the children of a run share: the program, its arguments, a temporary directory for
// the result files, the capture choice and the time limit. Without the program's path or the
// directory it calls fail() rather than running the tests unisolated.
std::unique_ptr<Isolation> Isolation::prepare(const RunOptions& options, std::vector<std::string> args) {
  auto program = platform::current_exe_path();
  if (!program) fail("cannot run tests in processes of their own: " + program.error().debug());
  auto results = platform::TempDir::create();
  if (!results) fail("cannot run tests in processes of their own: " + results.error().debug());
  auto isolation = std::make_unique<Isolation>(Isolation{
      std::move(program).value(), std::move(args), std::move(results).value(), !options.no_capture, std::nullopt});
  if (options.test_timeout_ms) {
    // Clamped while still unsigned: a limit above the signed maximum would turn negative in the
    // cast.
    isolation->time_limit = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        std::min<std::uint64_t>(*options.test_timeout_ms, std::chrono::milliseconds::max().count())));
  }
  return isolation;
}

namespace {

// Why a child that left no result failed.
std::string ending_message(const platform::Output& output, const Isolation& isolation) {
  // Asked first, since a stopped child has a status too, which would read as a crash or an exit.
  // The limit can be dereferenced because only a child that was given one can time out.
  if (output.timed_out) {
    return "the test was stopped after " + std::to_string(isolation.time_limit->count()) +
           " ms, its time limit (INTAKE_TEST_TIMEOUT)";
  }
  if (std::optional<std::string> crash = output.status.crash_name()) {
    return "the test's process crashed with " + *crash;
  }
  return "the test's process exited with " + std::to_string(output.status.exit_code()) + " before the test finished";
}

// The back-trace note goes with the run's first report only: a child that wrote it after an
// earlier test's report had it already gives it up here.
void settle_backtrace_note(std::string& captured) {
  if (take_backtrace_note()) return;
  // Only the last match is cut: the test may have printed the same text itself earlier.
  const std::size_t at = captured.rfind(backtrace_note);
  if (at != std::string::npos) captured.erase(at, backtrace_note.size());
}

}  // namespace

Finished run_test_in_child(const RunShared& shared, std::size_t index) {
  const Isolation& isolation = *shared.isolation;
  const TestEntry& entry = shared.entries[index];
  Finished finished;
  finished.index = index;
  const std::string result_path = isolation.results.path() + "/" + std::to_string(index);

  platform::Command child(isolation.program);
  child.args(isolation.args);
  child.env(std::string(isolated_test_variable), encode_test_name(entry.desc.name));
  child.env(std::string(isolated_result_variable), encode_result_request(result_path, backtrace_note_due()));
  // All of what the child writes, as a test run in process keeps all it writes: in the capture
  // the driver made for the test, as it arrives, where an interrupt of the run finds it.
  const std::shared_ptr<CaptureBuffer> capture = isolation.capture ? shared.captures[index] : nullptr;
  if (capture) {
    child.merge_outputs().stream_output(
        [&buffer = *capture](std::string_view bytes) { append_capture(buffer, bytes); });
  } else {
    child.inherit_outputs();
  }
  if (isolation.time_limit) child.time_limit(*isolation.time_limit);

  const InFlightMark in_flight(shared.in_flight.get(), index, entry.desc);
  const auto start = std::chrono::steady_clock::now();
  auto ran = child.run();
  const auto elapsed = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
  finished.took = elapsed;
  if (!ran) {
    finished.outcome.kind = TestOutcome::Kind::failed;
    append_failure_report(finished.captured, "cannot start the test's process: " + ran.error().debug(),
                          FailureSite::of(entry.desc));
    return finished;
  }
  platform::Output& output = ran.value();
  if (capture) finished.captured = take_capture(*capture);

  // A whole result says the test finished, also when the child was stopped after that (what it
  // started held its outputs open past the time limit).
  std::optional<IsolatedResult> result = take_result(result_path);
  if (result) {
    finished.outcome.kind = result->kind;
    finished.outcome.message = std::move(result->message);
    if (shared.time_limits) finished.exec_time = result->exec_time;
    if (result->backtrace_note_written) settle_backtrace_note(finished.captured);
    return finished;
  }
  // No result: the process ended before the test did, or was stopped.
  finished.outcome.kind = output.timed_out ? TestOutcome::Kind::timed_out : TestOutcome::Kind::failed;
  if (shared.time_limits) finished.exec_time = elapsed;
  append_failure_report(finished.captured, ending_message(output, isolation), FailureSite::of(entry.desc));
  return finished;
}

}  // namespace runner::detail
