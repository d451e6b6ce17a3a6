#pragma once
// The JUnit XML report: the declaration at run start, every result held back, the rest of the
// document in one line at run finish.

#include <string>
#include <vector>

#include "runner/driver/reporter.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

class JunitReporter final : public Reporter {
 public:
  explicit JunitReporter(Terminal& out) : out_(out) {}

  // Listings use the console listing; these are never called and write nothing.
  IoStatus discovery_start() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override;
  IoStatus discovery_finish(const ListingCounts& counts) override;

  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_start(const TestDescriptor& desc) override;
  IoStatus timeout_warning(const TestDescriptor& desc) override;
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) override;
  // The same without a copy: the kept output is moved out of `captured`.
  IoStatus test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                    std::optional<Duration> exec_time, std::string& captured,
                                    const RunTally& before) override;
  platform::Result<bool> run_finish(const RunTally& tally) override;
  IoStatus merged_timing_report(double total_seconds, double compilation_seconds) override;

 private:
  struct Entry {
    std::string name;
    Category category = Category::unknown;
    TestOutcome outcome;
    Duration duration{};
    std::string captured;  // kept only when the document will show it
  };

  // Appends the entry of a result; answers where its output goes when the document will show
  // it, null otherwise (ignored tests have no entry).
  std::string* add_entry(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                         const RunTally& before);
  IoStatus write_entries();
  IoStatus write_entry(Entry& entry);
  // Refuses a piece holding a line feed (the document is one line), else writes and flushes.
  IoStatus piece(std::string_view text);
  IoStatus cdata_pieces(std::string_view captured);

  Terminal& out_;
  std::vector<Entry> entries_;
};

}  // namespace runner
