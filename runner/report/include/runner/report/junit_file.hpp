#pragma once
// The JUnit document of a run written to a file, whole, at run finish: it is built in memory
// and written under a temporary name that then replaces the file, so a run that ends early
// leaves no half document behind.

#include <string>

#include "runner/report/junit.hpp"
#include "runner/report/reporter_bases.hpp"

namespace runner {

class JunitFileReporter final : public Reporter {
 public:
  explicit JunitFileReporter(std::string path) : path_(std::move(path)) {}

  IoStatus discovery_start() override { return junit_.discovery_start(); }
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override {
    return junit_.test_discovered(desc, kind);
  }
  IoStatus discovery_finish(const ListingCounts& counts) override { return junit_.discovery_finish(counts); }
  IoStatus run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    return junit_.run_start(test_count, shuffle_seed);
  }
  IoStatus test_start(const TestDescriptor& desc) override { return junit_.test_start(desc); }
  IoStatus timeout_warning(const TestDescriptor& desc) override { return junit_.timeout_warning(desc); }
  IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time,
                       std::string_view captured, const RunTally& before) override {
    return junit_.test_result(desc, outcome, exec_time, captured, before);
  }
  IoStatus test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                    std::optional<Duration> exec_time, std::string& captured,
                                    const RunTally& before) override {
    return junit_.test_result_handing_over(desc, outcome, exec_time, captured, before);
  }
  platform::Result<bool> run_finish(const RunTally& tally) override;
  IoStatus merged_timing_report(double total_seconds, double compilation_seconds) override {
    return junit_.merged_timing_report(total_seconds, compilation_seconds);
  }

 private:
  // The document as it is written, without colour.
  class Buffer final : public Terminal {
   public:
    IoStatus write(std::string_view bytes) override {
      text.append(bytes);
      return std::nullopt;
    }
    IoStatus flush() override { return std::nullopt; }
    platform::Result<bool> set_foreground(TermColor) override { return false; }
    platform::Result<bool> reset() override { return false; }

    std::string text;
  };

  std::string path_;
  Buffer buffer_;
  JunitReporter junit_{buffer_};
};

}  // namespace runner
