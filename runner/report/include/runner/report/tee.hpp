#pragma once
// One run reported twice: every event goes to the primary reporter, then to the secondary.

#include <memory>

#include "runner/model/reporter.hpp"

namespace runner {

class TeeReporter final : public Reporter {
 public:
  TeeReporter(std::unique_ptr<Reporter> primary, std::unique_ptr<Reporter> secondary)
      : primary_(std::move(primary)), secondary_(std::move(secondary)) {}

  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override;
  IoStatus discovery_finish(const ListingCounts& counts) override;
  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus timeout_warning(const TestDescriptor& desc) override;
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) override;
  // The captured bytes stay with the driver: both reporters may keep a copy, and the tally
  // needs them for the failures section.
  IoStatus test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                    std::optional<Duration> exec_time, std::string& captured,
                                    const RunTally& before) override;
  // The primary's answer; an output error of either ends the run.
  platform::Result<bool> run_finish(const RunTally& tally) override;
  IoStatus merged_timing_report(double total_seconds, double compilation_seconds) override;

 private:
  std::unique_ptr<Reporter> primary_;
  std::unique_ptr<Reporter> secondary_;
};

}  // namespace runner
