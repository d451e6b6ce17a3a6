/*
 * Passes each event to two reporters, the primary first. An error from the primary ends the call
 * before the secondary hears of the event, and an error from the secondary is returned after the
 * primary has already handled it.
 */
#include "runner/report/tee.hpp"

namespace runner {

IoStatus TeeReporter::discovery_start() {
  if (auto e = primary_->discovery_start()) return e;
  return secondary_->discovery_start();
}

IoStatus TeeReporter::test_discovered(const TestDescriptor& desc, std::string_view kind) {
  if (auto e = primary_->test_discovered(desc, kind)) return e;
  return secondary_->test_discovered(desc, kind);
}

IoStatus TeeReporter::discovery_finish(const ListingCounts& counts) {
  if (auto e = primary_->discovery_finish(counts)) return e;
  return secondary_->discovery_finish(counts);
}

IoStatus TeeReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  if (auto e = primary_->run_start(test_count, shuffle_seed)) return e;
  return secondary_->run_start(test_count, shuffle_seed);
}

IoStatus TeeReporter::test_start(const TestDescriptor& desc) {
  if (auto e = primary_->test_start(desc)) return e;
  return secondary_->test_start(desc);
}

IoStatus TeeReporter::timeout_warning(const TestDescriptor& desc) {
  if (auto e = primary_->timeout_warning(desc)) return e;
  return secondary_->timeout_warning(desc);
}

IoStatus TeeReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                  std::optional<Duration> exec_time, std::string_view captured,
                                  const RunTally& before) {
  if (auto e = primary_->test_result(desc, outcome, exec_time, captured, before)) return e;
  return secondary_->test_result(desc, outcome, exec_time, captured, before);
}

// Both reporters need the output, so it goes on as a view through test_result. Moving the string
// into the primary could leave the secondary with nothing.
IoStatus TeeReporter::test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                               std::optional<Duration> exec_time, std::string& captured,
                                               const RunTally& before) {
  return test_result(desc, outcome, exec_time, captured, before);
}

// If the primary cannot finish, the secondary's run_finish is not called. When both finish, the
// primary's verdict is the answer and the secondary's bool is ignored; only an error from the
// secondary replaces it.
platform::Result<bool> TeeReporter::run_finish(const RunTally& tally) {
  auto answer = primary_->run_finish(tally);
  if (!answer) return answer;
  auto second = secondary_->run_finish(tally);
  if (!second) return std::move(second).error();
  return answer;
}

IoStatus TeeReporter::merged_timing_report(double total_seconds, double compilation_seconds) {
  if (auto e = primary_->merged_timing_report(total_seconds, compilation_seconds)) return e;
  return secondary_->merged_timing_report(total_seconds, compilation_seconds);
}

}  // namespace runner
