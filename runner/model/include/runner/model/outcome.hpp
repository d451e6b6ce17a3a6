#pragma once
// What a test run produces: outcomes, the tally, listing counts.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/model/time.hpp"
#include "runner/test.hpp"

namespace runner {

struct BenchSummary {
  Duration median{};
  Duration spread{};  // maximum minus minimum
};

struct TestOutcome {
  enum class Kind : std::uint8_t { ok, failed, failed_with_message, ignored, measured, timed_out };
  Kind kind = Kind::ok;
  std::string message;  // failed_with_message
  BenchSummary bench;   // measured
  // With retries, for a test that ran more than once: which attempt this outcome is (from 1)
  // of how many it was allowed, and the failure sections of the attempts before it. 0 when
  // the test ran once.
  std::uint64_t attempt = 0;
  std::uint64_t attempts = 0;
  std::string earlier_attempts;

  bool flaky() const noexcept { return attempt > 1 && kind == Kind::ok; }
  // A failed test that was still running when an interrupt ended the run (an error, not a
  // failure, in a JUnit document).
  bool interrupted = false;

  bool is_failure() const noexcept {
    return kind == Kind::failed || kind == Kind::failed_with_message || kind == Kind::timed_out;
  }
};

struct TestWithOutput {
  TestDescriptor desc;
  std::string captured;
};

struct RunTally {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::optional<Duration> exec_time;
  std::vector<TestWithOutput> failures;
  std::vector<TestWithOutput> time_limit_failures;
  std::vector<TestWithOutput> successes;
  std::vector<TestWithOutput> ignored_list;
  std::map<std::string, BenchSummary> metrics;
  bool show_output = false;
  // The signal that ended the run, when an interrupt did: the report still finishes, marked so.
  std::optional<std::string> interrupted_by;
  std::size_t interrupted = 0;  // of the failed tests, those the interrupt cut short
  // Failures no test owned (a check that failed on a thread of no single test's): the run
  // fails with them, though every test passed.
  std::size_t unowned_failures = 0;

  bool succeeded() const noexcept { return failed == 0 && unowned_failures == 0; }
};

struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

}  // namespace runner
