/*
 * Holds results back until the run ends, then passes them to write_document in order of arrival.
 * Two hooks, keeps_result and keeps_output, decide what is stored.
 */
#include "runner/report/reporter_bases.hpp"

namespace runner {

// The returned pointer leads into the last element of results_, and the next push_back may move
// the elements, so callers must fill it at once. Null means the output is not wanted.
std::string* CollectingReporter::keep(const TestDescriptor& desc, const TestOutcome& outcome,
                                      std::optional<Duration> exec_time, const RunTally& before) {
  if (!keeps_result(outcome)) return nullptr;
  CollectedResult result;
  result.name = desc.name;
  result.category = desc.category;
  result.outcome = outcome;
  result.duration = exec_time.value_or(Duration::zero());
  results_.push_back(std::move(result));
  return keeps_output(outcome, before.show_output) ? &results_.back().captured : nullptr;
}

IoStatus CollectingReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                         std::optional<Duration> exec_time, std::string_view captured,
                                         const RunTally& before) {
  if (std::string* kept = keep(desc, outcome, exec_time, before)) kept->assign(captured);
  return std::nullopt;
}

IoStatus CollectingReporter::test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                                      std::optional<Duration> exec_time, std::string& captured,
                                                      const RunTally& before) {
  // The caller's string is moved from only when the output is kept; otherwise it stays untouched.
  if (std::string* kept = keep(desc, outcome, exec_time, before)) *kept = std::move(captured);
  return std::nullopt;
}

platform::Result<bool> CollectingReporter::run_finish(const RunTally& tally) {
  auto written = write_document(results_, tally);
  // Results are dropped even when writing failed, so a second call would find none.
  results_.clear();
  results_.shrink_to_fit();
  return written;
}

}  // namespace runner
