#pragma once
// The JSON event stream: one line of JSON per reporter event, nothing else.

#include "runner/report/reporter_bases.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

class JsonReporter final : public StreamingReporter {
 public:
  explicit JsonReporter(Terminal& out) : out_(out) {}

  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override;
  IoStatus discovery_finish(const ListingCounts& counts) override;
  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus timeout_warning(const TestDescriptor& desc) override;
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;
  IoStatus merged_timing_report(double total_seconds, double compilation_seconds) override;

 private:
  // One write request per line, flushed at once.
  IoStatus write_line(std::string_view line);

  Terminal& out_;
};

}  // namespace runner
