#pragma once
// The interface between the driver and a report format. The driver calls it from its own
// thread only, in the order the operations are declared. Arguments live for the call only: a
// reporter that keeps something copies it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "runner/model/outcome.hpp"

namespace runner {

using platform::IoStatus;

// How a run's reporter is built: what the driver knows (the parallel flag, the name column,
// the time limits) and the colour decision, which is the composition root's.
struct ReporterSettings {
  bool colored = false;
  bool parallel = false;
  std::size_t name_column = 0;            // width that benchmark names are filled to
  std::optional<TimeLimits> time_limits;  // pretty only
};

class Reporter {
 public:
  virtual ~Reporter() = default;

  // A listing begins, before selection.
  virtual IoStatus discovery_start() = 0;
  // One per selected entry, in selected order; kind is "test" or "benchmark".
  virtual IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) = 0;
  // The listing ends.
  virtual IoStatus discovery_finish(const ListingCounts& counts) = 0;
  // A run begins, before any test starts.
  virtual IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) = 0;
  // Before each test is started, also one that will be reported ignored.
  virtual IoStatus test_start(const TestDescriptor& desc) = 0;
  // At most once per test, several-threads path only, 60 s after its start.
  virtual IoStatus timeout_warning(const TestDescriptor& desc) = 0;
  // Once per completed test, in the order the driver receives them; `before` does not yet
  // count this result.
  virtual IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                               std::optional<Duration> exec_time, std::string_view captured,
                               const RunTally& before) = 0;
  // What the driver calls for each result: test result with the captured bytes handed over, so
  // a reporter that keeps them may move them out instead of copying (the tally gets what is
  // left). A copy next to the driver's own would double a large output's memory.
  virtual IoStatus test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                            std::optional<Duration> exec_time, std::string& captured,
                                            const RunTally& before) {
    return test_result(desc, outcome, exec_time, captured, before);
  }
  // After the last result; answers whether the run succeeded (tally.succeeded()).
  virtual platform::Result<bool> run_finish(const RunTally& tally) = 0;
  // Never called by this runner.
  virtual IoStatus merged_timing_report(double total_seconds, double compilation_seconds) = 0;
};

}  // namespace runner
