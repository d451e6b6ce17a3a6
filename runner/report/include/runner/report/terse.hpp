#pragma once
// The compact console report: a mark per passing or ignored test, a line per failure.

#include <cstddef>

#include "runner/report/console_writer.hpp"
#include "runner/report/reporter_bases.hpp"

namespace runner {

class TerseReporter final : public StreamingReporter {
 public:
  // Marks on one line before the progress text closes it.
  static constexpr std::size_t kMarksPerLine = 87;

  TerseReporter(Terminal& out, const ReporterSettings& settings);

  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override;
  // -q --list prints the entry lines only: discovery finish stays silent.
  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus timeout_warning(const TestDescriptor& desc) override;
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;

 private:
  IoStatus short_mark(std::string_view mark, TermColor color);
  IoStatus progress_text();

  ConsoleWriter w_;
  bool parallel_;
  std::size_t name_column_;
  std::size_t results_done_ = 0;
  std::size_t line_fill_ = 0;
  std::size_t announced_ = 0;
};

}  // namespace runner
