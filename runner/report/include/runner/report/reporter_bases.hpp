#pragma once
// The two shapes of report. A streaming reporter writes as events arrive (pretty, terse, JSON)
// and overrides only the events it writes for. A collecting reporter keeps every result and
// writes its whole document at run finish (JUnit).

#include <string>
#include <vector>

#include "runner/model/reporter.hpp"

namespace runner {

// Every event writes nothing; run finish answers whether no test failed.
class StreamingReporter : public Reporter {
 public:
  IoStatus discovery_start() override { return std::nullopt; }
  IoStatus test_discovered(const TestDescriptor&, std::string_view) override { return std::nullopt; }
  IoStatus discovery_finish(const ListingCounts&) override { return std::nullopt; }
  IoStatus run_start(std::size_t, std::optional<std::uint64_t>) override { return std::nullopt; }
  IoStatus test_start(const TestDescriptor&) override { return std::nullopt; }
  IoStatus timeout_warning(const TestDescriptor&) override { return std::nullopt; }
  IoStatus test_result(const TestDescriptor&, const TestOutcome&, std::optional<Duration>, std::string_view,
                       const RunTally&) override {
    return std::nullopt;
  }
  platform::Result<bool> run_finish(const RunTally& tally) override { return tally.succeeded(); }
  IoStatus merged_timing_report(double, double) override { return std::nullopt; }
};

// One kept result of a collecting reporter.
struct CollectedResult {
  std::string name;
  Category category = Category::unknown;
  TestOutcome outcome;
  Duration duration{};   // zero when the run measured no time
  std::string captured;  // kept only when the document shows it
};

// Listings are not a collecting reporter's; it writes nothing before run finish unless it
// overrides run start. Results that the document leaves out are not kept, nor output it does
// not show, so memory holds only what will be written.
class CollectingReporter : public Reporter {
 public:
  IoStatus discovery_start() override { return std::nullopt; }
  IoStatus test_discovered(const TestDescriptor&, std::string_view) override { return std::nullopt; }
  IoStatus discovery_finish(const ListingCounts&) override { return std::nullopt; }
  IoStatus run_start(std::size_t, std::optional<std::uint64_t>) override { return std::nullopt; }
  IoStatus test_start(const TestDescriptor&) override { return std::nullopt; }
  IoStatus timeout_warning(const TestDescriptor&) override { return std::nullopt; }
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) final;
  // The same without a copy: kept output is moved out of `captured`.
  IoStatus test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                    std::optional<Duration> exec_time, std::string& captured,
                                    const RunTally& before) final;
  // Hands the kept results to write_document, then lets them go.
  platform::Result<bool> run_finish(const RunTally& tally) final;
  IoStatus merged_timing_report(double, double) override { return std::nullopt; }

 protected:
  virtual bool keeps_result(const TestOutcome& outcome) const = 0;
  // `show_output` is the run's flag, fixed for the run.
  virtual bool keeps_output(const TestOutcome& outcome, bool show_output) const = 0;
  // Writes the document; may release each result's output once it is written.
  virtual platform::Result<bool> write_document(std::vector<CollectedResult>& results, const RunTally& tally) = 0;

 private:
  // The kept result's output slot when its output is kept, else null.
  std::string* keep(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                    const RunTally& before);

  std::vector<CollectedResult> results_;
};

}  // namespace runner
