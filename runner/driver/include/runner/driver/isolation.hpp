#pragma once
// A process per test. The suite's executable starts itself again for one test, with the same
// command line and two private variables that name the test and the file for its result; the
// child runs that test alone, with its outputs led (in write order) into one pipe that the
// parent reads as the test's captured output, writes its result and ends. The parent keeps the
// one report, and turns how a child ended without a result (a crash, an exit, a time limit)
// into that test's failure. What the test starts dies with its process group (job object).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tempdir.hpp"
#include "runner/cli/options.hpp"
#include "runner/cli/run_environment.hpp"
#include "runner/test.hpp"

namespace runner::detail {

struct Finished;
struct RunShared;

// What every child of a run shares.
struct Isolation {
  std::string program;            // this executable
  std::vector<std::string> args;  // the command line, after the program's name
  platform::TempDir results;      // one result file a test
  bool capture = true;
  std::optional<std::chrono::milliseconds> time_limit;

  // This executable and a fresh directory for the results; a failure to find either is the
  // run's fatal failure (thrown as TestFailure).
  static std::unique_ptr<Isolation> prepare(const RunOptions& options, std::vector<std::string> args);
};

// Runs selected entry `index` of the run in a child process, on the calling thread (a worker
// named after the test), and says how it ended.
Finished run_test_in_child(const RunShared& shared, std::size_t index);

// The child's side: when this process was started for one test, runs it and ends the process
// (never returns); otherwise returns at once.
void serve_as_isolated_child(const RunOptions& options, const RunEnvironment& environment,
                             const std::vector<TestEntry>& entries);

}  // namespace runner::detail
