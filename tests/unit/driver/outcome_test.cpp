/*
 * Feeds compute_outcome fixed endings and times and compares the result as text. The first table
 * crosses what a test was expected to do with how it ended; the second adds an execution time and
 * limits per category. No test body runs here.
 */
#include <gtest/gtest.h>

#include "recording.hpp"
#include "runner/driver/worker.hpp"

namespace {

using runner::detail::TestEnd;
using namespace std::chrono_literals;

struct Case {
  const char* label;
  runner::ExpectedFailure::Kind expected;
  TestEnd end;
  const char* message;
  std::string outcome;
};

TEST(Outcome, FromHowTheCallableEnded) {
  const Case cases[] = {
      {"plain success", runner::ExpectedFailure::Kind::none, TestEnd::success, "", "ok"},
      {"plain error text", runner::ExpectedFailure::Kind::none, TestEnd::error_text, "e", "failed"},
      {"plain failure", runner::ExpectedFailure::Kind::none, TestEnd::failure, "boom", "failed"},
      {"expected any, failed", runner::ExpectedFailure::Kind::any, TestEnd::failure, "boom", "ok"},
      {"expected any, error text", runner::ExpectedFailure::Kind::any, TestEnd::error_text, "e", "ok"},
      {"expected any, passed", runner::ExpectedFailure::Kind::any, TestEnd::success, "",
       "failed(test did not fail as expected)"},
      {"expected text, contained", runner::ExpectedFailure::Kind::with_message, TestEnd::failure, "a boom here", "ok"},
      {"expected text, missing", runner::ExpectedFailure::Kind::with_message, TestEnd::failure, "bang",
       "failed(failure message did not contain the expected text\n  failure message: `bang`\n  expected text: `boom`)"},
      {"expected text, passed", runner::ExpectedFailure::Kind::with_message, TestEnd::success, "",
       "failed(test did not fail as expected)"},
  };
  for (const Case& c : cases) {
    runner::TestDescriptor desc;
    desc.expected_failure.kind = c.expected;
    // Set for all cases, but the results show it counts for with_message alone: `a boom here`
    // contains it and is ok, `bang` does not and fails.
    desc.expected_failure.message = "boom";
    // Without a time or limits, the verdict rests on the ending and the message.
    EXPECT_EQ(
        driver_test::outcome_text(runner::detail::compute_outcome(desc, c.end, c.message, std::nullopt, std::nullopt)),
        c.outcome)
        << c.label;
  }
}

TEST(Outcome, EnsureTimeAtOrAboveTheCriticalTime) {
  // The second value of each pair is the one that decides: a unit test is ok at 20ms - 1ns and
  // timed out at 20ms. No limit is set here for unknown, which turns at 120s.
  runner::TimeLimits limits;
  limits.unit = {10ms, 20ms};
  limits.integration = {30ms, 40ms};
  limits.doctest = {50ms, 60ms};
  limits.ensure_time = true;
  struct TimeCase {
    runner::Category category;
    runner::Duration time;
    bool ensure;
    runner::detail::TestEnd end;
    std::string outcome;
  };
  const TimeCase cases[] = {
      {runner::Category::unit, 20ms, true, TestEnd::success, "timed-out"},
      {runner::Category::unit, 20ms - 1ns, true, TestEnd::success, "ok"},
      {runner::Category::integration, 40ms, true, TestEnd::success, "timed-out"},
      {runner::Category::integration, 39ms, true, TestEnd::success, "ok"},
      {runner::Category::doctest, 60ms, true, TestEnd::success, "timed-out"},
      {runner::Category::unknown, 119s, true, TestEnd::success, "ok"},
      {runner::Category::unknown, 120s, true, TestEnd::success, "timed-out"},
      // Report time alone changes nothing; a failure stays a failure.
      {runner::Category::unit, 1s, false, TestEnd::success, "ok"},
      {runner::Category::unit, 1s, true, TestEnd::failure, "failed"},
  };
  for (const TimeCase& c : cases) {
    runner::TestDescriptor desc;
    desc.category = c.category;
    // A copy, so that the case with ensure false leaves the shared limits switched on for the
    // check after the loop.
    runner::TimeLimits l = limits;
    l.ensure_time = c.ensure;
    EXPECT_EQ(driver_test::outcome_text(runner::detail::compute_outcome(desc, c.end, "", c.time, l)), c.outcome)
        << static_cast<int>(c.category) << " " << c.time.count();
  }
  // Without an execution time there is nothing to compare.
  runner::TestDescriptor desc;
  // ensure_time is still on in these limits, so the missing time alone keeps the test ok.
  EXPECT_EQ(
      driver_test::outcome_text(runner::detail::compute_outcome(desc, TestEnd::success, "", std::nullopt, limits)),
      "ok");
}

}  // namespace
