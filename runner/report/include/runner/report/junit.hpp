#pragma once
// The JUnit XML report: the declaration at run start, every result held back, the rest of the
// document in one line at run finish.

#include <string>
#include <vector>

#include "runner/report/reporter_bases.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

class JunitReporter : public CollectingReporter {
 public:
  explicit JunitReporter(Terminal& out) : out_(out) {}

  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;

 protected:
  // Ignored tests only count in the suite's attributes.
  bool keeps_result(const TestOutcome& outcome) const override;
  // A failed test's output; a passing test's only when output is shown; a timed-out test's never.
  bool keeps_output(const TestOutcome& outcome, bool show_output) const override;
  platform::Result<bool> write_document(std::vector<CollectedResult>& results, const RunTally& tally) override;

 private:
  IoStatus write_entry(const CollectedResult& entry);
  // Refuses a piece holding a line feed (the document is one line), else writes and flushes.
  IoStatus piece(std::string_view text);
  IoStatus cdata_pieces(std::string_view captured);

  Terminal& out_;
};

}  // namespace runner
