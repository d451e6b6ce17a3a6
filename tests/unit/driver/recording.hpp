/*
 * Turns reporter calls into lines of text, so that a test can compare a whole run with a list of
 * strings. The factory owns the Recording and gives its reporters a reference to it; a call builds
 * its line, and add either refuses it or stores it and then tells on_event. Durations, which
 * differ from run to run, are reduced to fixed words. The factory must outlive the reporters it
 * made.
 */
#pragma once
// A reporter that writes down every operation the driver calls, and the table helpers the
// driver's tests share.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "normalise.hpp"
#include "runner/driver/run.hpp"
#include "runner/test.hpp"

namespace driver_test {

using runner::ListingCounts;
using runner::Reporter;
using runner::RunTally;
using runner::TestDescriptor;
using runner::TestOutcome;

inline std::string outcome_text(const TestOutcome& outcome) {
  switch (outcome.kind) {
    case TestOutcome::Kind::ok: return "ok";
    case TestOutcome::Kind::failed: return "failed";
    case TestOutcome::Kind::failed_with_message: return "failed(" + outcome.message + ")";
    case TestOutcome::Kind::ignored: return "ignored";
    case TestOutcome::Kind::measured: return "measured";
    case TestOutcome::Kind::timed_out: return "timed-out";
  }
  return "?";
}

inline std::string names(const std::vector<runner::TestWithOutput>& list) {
  std::string out = "[";
  for (const auto& item : list) {
    // The opening bracket is one character, so anything longer already holds a name: a and b give
    // [a,b], and an empty list gives [].
    if (out.size() > 1) out += ",";
    out += item.desc.name;
  }
  return out + "]";
}

// What a recording reporter saw. Owned by the factory: the driver drops its reporter at the end
// of the run, the recording stays.
struct Recording {
  // Every recorded line, in call order.
  std::vector<std::string> events;
  // Called after each event is recorded (on the driver's thread).
  std::function<void(const std::string&)> on_event;
  // When set, the operation whose line starts with this text fails with a broken pipe.
  std::string fail_on;
  // The tally run finish received.
  RunTally finished_tally;
};

class RecordingReporter final : public Reporter {
 public:
  explicit RecordingReporter(Recording& recording) : recording_(recording) {}

  platform::IoStatus discovery_start() override { return add("discovery_start"); }
  platform::IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind) override {
    return add("test_discovered " + desc.name + " " + std::string(kind));
  }
  platform::IoStatus discovery_finish(const ListingCounts& counts) override {
    return add("discovery_finish tests=" + std::to_string(counts.tests) + " benchmarks=" +
               std::to_string(counts.benchmarks) + " ignored=" + std::to_string(counts.ignored));
  }
  platform::IoStatus run_start(std::size_t count, std::optional<std::uint64_t> seed) override {
    return add("run_start " + std::to_string(count) + " seed=" + (seed ? std::to_string(*seed) : "-"));
  }
  platform::IoStatus test_start(const TestDescriptor& desc) override {
    return add("test_start " + desc.name + (desc.fill == runner::NameFill::right ? " fill=right" : ""));
  }
  platform::IoStatus timeout_warning(const TestDescriptor& desc) override {
    return add("timeout_warning " + desc.name);
  }
  platform::IoStatus test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                 std::optional<runner::Duration> exec_time, std::string_view captured,
                                 const RunTally& before) override {
    // The time is cut to yes or no, since its value changes between runs, and the captured text is
    // normalised for the same comparison. before shows passed/failed/ignored ahead of this result:
    // after one pass it reads 1/0/0.
    return add("test_result " + desc.name + " " + outcome_text(outcome) + " time=" + (exec_time ? "yes" : "no") +
               " captured=" + test_support::normalise(std::string(captured)) + " before=" + std::to_string(before.passed) +
               "/" + std::to_string(before.failed) + "/" + std::to_string(before.ignored));
  }
  platform::Result<bool> run_finish(const RunTally& tally) override {
    // An error from add comes back as the result, and finished_tally then keeps its earlier value.
    if (auto error = add("run_finish total=" + std::to_string(tally.total) + " passed=" +
                         std::to_string(tally.passed) + " failed=" + std::to_string(tally.failed) +
                         " ignored=" + std::to_string(tally.ignored) + " filtered_out=" +
                         std::to_string(tally.filtered_out) + " exec_time=" + (tally.exec_time ? "yes" : "no") +
                         " successes=" + names(tally.successes) + " failures=" + names(tally.failures) +
                         " time_limit_failures=" + names(tally.time_limit_failures) +
                         " ignored_list=" + names(tally.ignored_list))) {
      return *error;
    }
    recording_.finished_tally = tally;
    // Tests over their time limit have to be counted in failed as well to make this false; the
    // time limit list is not looked at.
    return tally.failed == 0;
  }
  platform::IoStatus merged_timing_report(double, double) override { return add("merged_timing_report"); }

 private:
  platform::IoStatus add(std::string line) {
    // rfind with position 0 tests for a prefix. Every line starts with an empty text, so without
    // the empty check an unset fail_on would fail all operations.
    if (!recording_.fail_on.empty() && line.rfind(recording_.fail_on, 0) == 0) {
      return platform::IoError::custom(platform::ErrorKind::broken_pipe, "recorded failure");
    }
    recording_.events.push_back(line);
    // Called after the push, so a hook that sees an event can count on its being in events
    // already.
    if (recording_.on_event) recording_.on_event(recording_.events.back());
    return std::nullopt;
  }

  Recording& recording_;
};

// Hands the driver a recording reporter and notes the settings it was given.
class RecordingFactory final : public runner::ReporterFactory {
 public:
  Recording recording;
  runner::ReporterSettings settings;

  std::unique_ptr<Reporter> run_reporter(const runner::RunOptions&, const runner::ReporterSettings& given) override {
    // Listing leaves this untouched, so settings means something after a run only.
    settings = given;
    return std::make_unique<RecordingReporter>(recording);
  }
  std::unique_ptr<Reporter> listing_reporter(runner::ReportFormat) override {
    return std::make_unique<RecordingReporter>(recording);
  }
};

// Every entry claims the same start, 10:4, and the end column follows from the name: 19 characters
// end at 23. The category is integration, so that is the pair of time limits which applies. The
// name is moved in first, so later lines must read it from the entry.
inline runner::TestEntry dynamic_entry(std::string name, std::function<runner::TestResult()> body) {
  runner::TestEntry entry;
  entry.desc.name = std::move(name);
  entry.desc.source_path = "tests/driver_table.cpp";
  entry.desc.start_line = 10;
  entry.desc.start_col = 4;
  entry.desc.end_line = 10;
  entry.desc.end_col = 4 + entry.desc.name.size();
  entry.desc.category = runner::Category::integration;
  entry.fn.kind = runner::TestFn::Kind::dynamic_test;
  entry.fn.dynamic_test = std::move(body);
  return entry;
}

inline runner::TestResult pass() { return std::nullopt; }

// The intake suite's three names, in table order, with passing bodies.
inline std::vector<runner::TestEntry> intake_table() {
  // Tests change entries by index, so this order matters: 0 is message, 1 positional, 2 stdin.
  return {dynamic_entry("message_file_body_accepted", pass),
          dynamic_entry("positional_mangled_body_rejected", pass),
          dynamic_entry("stdin_body_accepted", pass)};
}

}  // namespace driver_test
