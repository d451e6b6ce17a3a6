/*
 * Declares a reporter that writes through a ConsoleWriter while events arrive. It stores settings
 * but no results, since the totals reach it with run_finish. Discovery start and the merged timing
 * report are not overridden, so they keep the silent defaults of StreamingReporter.
 */
#pragma once
// The default console report: one line per test, the end-of-run sections and the summary.

#include <cstddef>
#include <optional>

#include "runner/report/console_writer.hpp"
#include "runner/report/reporter_bases.hpp"

namespace runner {

class PrettyReporter final : public StreamingReporter {
 public:
  PrettyReporter(Terminal& out, const ReporterSettings& settings);

  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override;
  IoStatus discovery_finish(const ListingCounts& counts) override;
  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus timeout_warning(const TestDescriptor& desc) override;
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  // Takes a plain Duration, so a caller with an optional time must check first that one was
  // measured.
  IoStatus write_time_suffix(const TestDescriptor& desc, Duration exec_time);

  // Holds a reference to the terminal, not a copy, so the terminal must outlive this reporter.
  ConsoleWriter w_;
  bool parallel_;
  std::size_t name_column_;
  std::optional<TimeLimits> time_limits_;
};

}  // namespace runner
