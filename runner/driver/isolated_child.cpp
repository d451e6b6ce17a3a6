// The child's side of a process per test: the test runs alone, on a thread named after it
// (the main thread, unless its stack is unbounded), writing straight to the outputs the parent
// reads (unbuffered, so every route keeps its order); the result goes to the file the parent
// named.
#include <cstdio>
#include <thread>

#include "platform/crash.hpp"
#include "platform/stdio.hpp"
#include "platform/thread.hpp"
#include "platform/unseen_end.hpp"
#include "runner/driver/abort_hook.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/in_flight.hpp"
#include "runner/driver/isolated_result.hpp"
#include "runner/driver/isolation.hpp"
#include "runner/driver/output_routing.hpp"
#include "runner/driver/process_end.hpp"
#include "runner/driver/worker.hpp"
#include "runner/failure.hpp"

namespace runner::detail {

void serve_as_isolated_child(const RunOptions& options, const RunEnvironment& environment,
                             const std::vector<TestEntry>& entries) {
  if (!environment.isolated_test) return;
  // Whatever the variables hold, this process is a child: it never runs as a whole run (which,
  // isolated, would start children of its own).
  const std::optional<std::string> name = decode_test_name(*environment.isolated_test);
  if (!name) fail(std::string(isolated_test_variable) + " is not a request of this runner's");
  const std::optional<std::string>& request_text = environment.isolated_result;
  const std::optional<ResultRequest> request =
      request_text ? decode_result_request(*request_text) : std::optional<ResultRequest>();
  if (!request) fail(std::string(isolated_result_variable) + " is not a request of this runner's");

  auto shared = std::make_shared<RunShared>();
  for (const TestEntry& entry : entries) {
    if (entry.desc.name == *name) shared->entries.push_back(entry);
  }
  if (shared->entries.size() != 1) fail("the test `" + *name + "` to run alone is not in this executable");
  // A benchmark runs once, as a test, as it does in an unmeasured run.
  TestFn& fn = shared->entries.front().fn;
  if (fn.kind == TestFn::Kind::static_bench) fn.kind = TestFn::Kind::static_bench_as_test;
  if (fn.kind == TestFn::Kind::dynamic_bench) fn.kind = TestFn::Kind::dynamic_bench_as_test;
  shared->capture = false;
  shared->time_limits = options.time_limits;
  shared->in_flight = std::make_unique<InFlightTable>(1);
  const InFlightPublication in_flight(shared->entries.data(), *shared->in_flight, 1);
  if (!request->backtrace_note_due) mark_backtrace_note_given();

  // The parent reads the outputs as one stream: printf's bytes must leave when written. The
  // parent says how the process ended; the notices of its own early ends would only repeat it.
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The failure report reaches the parent even when the test points its own descriptors 1 and
  // 2 elsewhere.
  platform::keep_standard_outputs();
  install_output_routing();
  install_early_end_notices(/*quiet=*/true);
  platform::leave_crash_reports_to_the_parent();
  install_abort_hook(AbortOutput::standard_error);
  guard_early_exit(EarlyExitGuard::release_only);
  const platform::UnseenEndWatch watch(unseen_end_notice(/*quiet=*/true));

  // The test runs on this thread, named after it, as a worker would be: the process is the
  // test's own, and a second thread would be the dearest part of its start (it makes the
  // process a threaded one). Not with an unbounded stack here: a runaway recursion must
  // overflow, as on a worker, not take all memory.
  Finished finished;
  if (platform::main_thread_stack_bounded()) {
    WorkerTask{shared, 0}();
    finished = shared->channel.receive();
  } else {
    std::thread worker(WorkerTask{shared, 0});
    finished = shared->channel.receive();
    worker.join();
  }

  IsolatedResult result;
  result.kind = finished.outcome.kind;
  result.exec_time = finished.exec_time;
  result.message = std::move(finished.outcome.message);
  result.backtrace_note_written = request->backtrace_note_due && backtrace_note_given();
  const bool written = put_result(request->path, result);
  guard_early_exit(EarlyExitGuard::off);
  end_process(written ? 0 : 101);
}

}  // namespace runner::detail
