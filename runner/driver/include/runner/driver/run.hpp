#pragma once
// The run and the listing, as the main routine performs them. Our own tests drive them here,
// with a recording reporter and, where they need it, a shorter long-running warning period.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.hpp"
#include "runner/cli/options.hpp"
#include "runner/cli/run_environment.hpp"
#include "runner/model/reporter.hpp"
#include "runner/test.hpp"

namespace runner {

namespace detail {
struct WorkerTask;
}

// Creates the one reporter of a run or a listing.
class ReporterFactory {
 public:
  virtual ~ReporterFactory() = default;
  // `settings` carries the parallel flag, the name column and the time limits; the colour
  // decision, which needs the output, is the factory's.
  virtual std::unique_ptr<Reporter> run_reporter(const RunOptions& options, const ReporterSettings& settings) = 0;
  virtual std::unique_ptr<Reporter> listing_reporter(ReportFormat format) = 0;
};

struct DriverConfig {
  ReporterFactory* reporters = nullptr;
  // How long a test runs on the several-threads path before its timeout warning.
  Duration warning_period = std::chrono::seconds(60);
  // Starts a test's worker thread; null starts a std::thread. Our tests put a refusing one here
  // to see the fallback to the driver's thread.
  std::thread (*start_thread)(detail::WorkerTask&& task) = nullptr;
  // The command line after the program's name, for the processes of an isolated run.
  std::vector<std::string> command_line;
  // The thread count and shard variables.
  RunEnvironment environment;
  // Puts the process guard (process_guard.hpp) around the tests, once there are tests to run:
  // the real program's run. Our tests drive the run bare.
  bool guard = false;
};

// Lists the selected entries, every one of them: listings are never sharded. Answers the first
// output error.
platform::IoStatus list_tests(const RunOptions& options, const std::vector<TestEntry>& entries,
                              ReporterFactory& reporters);

// Runs the selected entries, or this process's shard of them. Answers the first output error,
// or run finish's answer (whether the run succeeded). Fatal failures (a bad thread-count or
// shard variable, a refused worker thread, a clock before 1970 for a shuffle seed) are thrown
// as TestFailure.
platform::Result<bool> run_tests(const RunOptions& options, std::vector<TestEntry> entries, const DriverConfig& config);

}  // namespace runner
