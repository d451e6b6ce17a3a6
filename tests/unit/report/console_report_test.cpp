// The pretty and terse console reports, their listings and the log-file lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_support.hpp"
#include "runner/entry/reporters.hpp"
#include "runner/model/log_line.hpp"
#include "runner/model/sections.hpp"

namespace {

using namespace report_test;
using runner::Duration;
using runner::ReporterSettings;
using runner::ReportFormat;
using Kind = runner::TestOutcome::Kind;

// Builds the reporter that most run tests here drive. The reporter goes on writing to term after
// this returns, so term must outlive it; the tests declare the terminal first. Leaving limits
// empty turns the time suffix off.
std::unique_ptr<runner::Reporter> run_reporter(ReportFormat format, RecordingTerminal& term, bool colored,
                                               bool parallel, std::optional<runner::TimeLimits> limits = {}) {
  ReporterSettings settings;
  settings.colored = colored;
  settings.parallel = parallel;
  // Matters only for a descriptor whose fill is right: the one-letter name "t" is then followed by
  // 31 spaces to reach 32.
  settings.name_column = 32;
  settings.time_limits = limits;
  return runner::make_run_reporter(format, term, settings);
}

// ---- the worked examples ----

TEST(PrettyReport, PassingRunOnOneThread) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::pretty, term, false, false);
  // Two answers come back in one: ok() says that no output call failed, value() says whether the
  // run passed. A run with failed tests is therefore still ok(), with value() false. The 1270 ms
  // given here show as 1.27s in the summary.
  const auto answer = drive_run(*reporter,
                                {ok_step("message_file_body_accepted"), ok_step("positional_mangled_body_rejected"),
                                 ok_step("stdin_body_accepted")},
                                with_elapsed(std::chrono::milliseconds(1270)));
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value());
  EXPECT_EQ(term.bytes,
            "\n"
            "running 3 tests\n"
            "test message_file_body_accepted ... ok\n"
            "test positional_mangled_body_rejected ... ok\n"
            "test stdin_body_accepted ... ok\n"
            "\n"
            "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.27s\n"
            "\n");
  EXPECT_TRUE(term.pieces_well_formed());
  EXPECT_EQ(term.calls.find('S'), std::string::npos);  // colour not wanted: never touched
}

// Shared by the pretty and the terse test, since both formats end alike after their result lines.
// Of the newlines after hello, the first belongs to the captured output, the second closes the
// block and the third stands before the list of names. The opening newline makes a blank line
// after pretty output, but merely ends an open line of terse marks.
const char* const kFailureSections =
    "\n"
    "failures:\n"
    "\n"
    "---- stdin_body_accepted stdout ----\n"
    "hello\n"
    "\n"
    "\n"
    "failures:\n"
    "    stdin_body_accepted\n"
    "\n"
    "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.84s\n"
    "\n";

// The failure stands between two successes so that the terse report has to close a line of marks
// before it and start a new one after it.
std::vector<Step> ok_failed_ok() {
  return {ok_step("message_file_body_accepted"), failed_step("stdin_body_accepted", "hello\n"),
          ok_step("positional_mangled_body_rejected")};
}

TEST(PrettyReport, SeveralThreadsWithOneFailure) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::pretty, term, false, true);
  const auto answer = drive_run(*reporter, ok_failed_ok());
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer.value());
  // In parallel mode a test's name and outcome are written together when its result arrives, in
  // the order of the results.
  EXPECT_EQ(term.bytes, std::string("\n"
                                    "running 3 tests\n"
                                    "test message_file_body_accepted ... ok\n"
                                    "test stdin_body_accepted ... FAILED\n"
                                    "test positional_mangled_body_rejected ... ok\n") +
                            kFailureSections);
}

TEST(TerseReport, OkFailedOk) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::terse, term, false, true);
  const auto answer = drive_run(*reporter, ok_failed_ok());
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer.value());
  // The failure needs a line of its own, so the open line of marks is closed with the number of
  // results before it, 1 of 3. The last mark leaves its line open, and the first newline of the
  // shared sections ends it.
  EXPECT_EQ(term.bytes, std::string("\n"
                                    "running 3 tests\n"
                                    ". 1/3\n"
                                    "stdin_body_accepted --- FAILED\n"
                                    ".") +
                            kFailureSections);
}

TEST(PrettyReport, ColoredPiecesAreSetWriteResetFlush) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::pretty, term, true, true);
  std::vector<Step> steps = ok_failed_ok();
  steps.push_back(ignored_step("skipped_one", "not today"));
  steps.push_back(ignored_step("skipped_two"));
  // Reuses the first test's descriptor, so one name appears both as passed and as timed out.
  // Results are counted as they come, not by distinct name: the summary has 2 passed, and 2 failed
  // made up of the ordinary failure and this timeout.
  steps.push_back({runner::TestDescriptor(steps[0].desc), outcome(Kind::timed_out), std::nullopt, {}});
  ASSERT_TRUE(drive_run(*reporter, steps, announcing(6)).ok());
  EXPECT_TRUE(term.pieces_well_formed());
  // The transcript shows colour changes inline: a bracketed number where a colour is set and [/]
  // where it is reset. Here 2 goes with ok, 1 with failures and 3 with ignored tests. Only the
  // outcome words are coloured; names, separators and section headings stay outside. The timed-out
  // test is listed in its own section and not among the ordinary failures.
  EXPECT_EQ(term.transcript,
            "\nrunning 6 tests\n"
            "test message_file_body_accepted ... [2]ok[/]\n"
            "test stdin_body_accepted ... [1]FAILED[/]\n"
            "test positional_mangled_body_rejected ... [2]ok[/]\n"
            "test skipped_one ... [3]ignored, not today[/]\n"
            "test skipped_two ... [3]ignored[/]\n"
            "test message_file_body_accepted ... [1]FAILED (time limit exceeded)[/]\n"
            "\nfailures:\n\n---- stdin_body_accepted stdout ----\nhello\n\n\nfailures:\n    stdin_body_accepted\n"
            "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n    message_file_body_accepted\n"
            "\ntest result: [1]FAILED[/]. 2 passed; 2 failed; 2 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
}

TEST(TerseReport, ColoredMarks) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::terse, term, true, false);
  ASSERT_TRUE(drive_run(*reporter, {ok_step("a"), ignored_step("b"), failed_step("c")}).ok());
  EXPECT_TRUE(term.pieces_well_formed());
  // Each mark is set and reset on its own, while the progress count and the failed test's name
  // stay uncoloured. As c has no output, the first failures heading has no block below it and the
  // list of names follows directly.
  EXPECT_EQ(term.transcript,
            "\nrunning 3 tests\n[2].[/][3]i[/] 2/3\nc --- [1]FAILED[/]\n"
            "\nfailures:\n\nfailures:\n    c\n"
            "\ntest result: [1]FAILED[/]. 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\n");
}

TEST(ConsoleListing, PrettyListsAndCounts) {
  const std::vector<std::pair<runner::TestDescriptor, std::string>> entries = {
      {integration_test("message_file_body_accepted"), "test"},
      {integration_test("positional_mangled_body_rejected"), "test"},
      {integration_test("stdin_body_accepted"), "test"}};
  const char* const expected =
      "message_file_body_accepted: test\n"
      "positional_mangled_body_rejected: test\n"
      "stdin_body_accepted: test\n"
      "\n"
      "3 tests, 0 benchmarks\n";
  // A listing asked for in the junit format reads exactly like the pretty one, so both are held to
  // the same text.
  for (const ReportFormat format : {ReportFormat::pretty, ReportFormat::junit}) {
    RecordingTerminal term;
    auto reporter = runner::make_listing_reporter(format, term);
    ASSERT_FALSE(drive_listing(*reporter, entries));
    EXPECT_EQ(term.bytes, expected);
    EXPECT_TRUE(term.pieces_well_formed());
  }
  // The terse listing ends after the last entry: neither the blank line nor the count follows.
  RecordingTerminal terse;
  ASSERT_FALSE(drive_listing(*runner::make_listing_reporter(ReportFormat::terse, terse), entries));
  EXPECT_EQ(terse.bytes,
            "message_file_body_accepted: test\npositional_mangled_body_rejected: test\nstdin_body_accepted: test\n");
}

TEST(ConsoleListing, CountLineForms) {
  struct Case {
    std::vector<std::pair<runner::TestDescriptor, std::string>> entries;
    const char* expected;
  };
  // The singular is used for exactly 1, so 0 takes the plural. The blank line before the counts
  // separates them from entries and is left out when there are none. Tests and benchmarks are
  // counted apart by the kind text passed with each entry.
  const Case cases[] = {
      {{}, "0 tests, 0 benchmarks\n"},
      {{{integration_test("a"), "test"}, {integration_test("b"), "benchmark"}},
       "a: test\nb: benchmark\n\n1 test, 1 benchmark\n"},
      {{{integration_test("b"), "benchmark"}, {integration_test("c"), "benchmark"}},
       "b: benchmark\nc: benchmark\n\n0 tests, 2 benchmarks\n"},
  };
  for (const Case& c : cases) {
    RecordingTerminal term;
    ASSERT_FALSE(drive_listing(*runner::make_listing_reporter(ReportFormat::pretty, term), c.entries));
    EXPECT_EQ(term.bytes, c.expected);
  }
}

// ---- terse marks and progress ----

std::string dots(std::size_t n) { return std::string(n, '.'); }

TEST(TerseReport, EightySevenMarksCloseALine) {
  struct Case {
    std::size_t results;
    std::string marks;
  };
  // A full line gets its count at once, even when the run ends there. With 87 results the newline
  // before the summary therefore makes a blank line; with 88 it ends the line holding the one
  // leftover mark. 175 is two full lines and one mark, so the second count is 174.
  const Case cases[] = {
      {87, dots(87) + " 87/87\n"},
      {88, dots(87) + " 87/88\n."},
      {175, dots(87) + " 87/175\n" + dots(87) + " 174/175\n."},
  };
  for (const Case& c : cases) {
    RecordingTerminal term;
    auto reporter = run_reporter(ReportFormat::terse, term, false, true);
    // Copies of one step are enough, since marks and counts follow the results and not the names.
    std::vector<Step> steps(c.results, ok_step("t"));
    ASSERT_TRUE(drive_run(*reporter, steps).ok());
    const std::string n = std::to_string(c.results);
    EXPECT_EQ(term.bytes, "\nrunning " + n + " tests\n" + c.marks + "\ntest result: ok. " + n +
                              " passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.84s\n\n");
  }
}

TEST(TerseReport, FailureLinesAlwaysStartALine) {
  struct Case {
    std::vector<Step> steps;
    std::string marks;
  };
  // The count is written only when marks are waiting on the line. In the second case the failure
  // comes first and nothing precedes it; in the third, the second failure finds the line already
  // closed by the first and adds no count.
  const Case cases[] = {
      {{ok_step("a"), ok_step("b"), failed_step("c")}, ".. 2/3\nc --- FAILED\n"},
      {{failed_step("c"), ok_step("a"), ok_step("b")}, "c --- FAILED\n.."},
      {{ok_step("a"), failed_step("c"), failed_step("d")}, ". 1/3\nc --- FAILED\nd --- FAILED\n"},
  };
  for (const Case& c : cases) {
    RecordingTerminal term;
    auto reporter = run_reporter(ReportFormat::terse, term, false, true);
    ASSERT_TRUE(drive_run(*reporter, c.steps).ok());
    const std::string start = "\nrunning 3 tests\n";
    // Asserted, not expected, because the offsets below are measured from the end of this text.
    ASSERT_EQ(term.bytes.substr(0, start.size()), start);
    EXPECT_EQ(term.bytes.substr(start.size(), c.marks.size()), c.marks);
    // The 11 characters are the length of the heading with its newline on both sides.
    EXPECT_EQ(term.bytes.substr(start.size() + c.marks.size(), 11), "\nfailures:\n");
  }
}

TEST(TerseReport, TimeoutWarningFollowsTheMarksWithoutResettingTheLine) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::terse, term, false, true);
  // The reporter is called directly here to place a warning between two results. The tally is
  // never updated, so the 1 in the count 1/3 comes from the results the reporter has counted
  // itself.
  runner::RunTally tally;
  ASSERT_FALSE(reporter->run_start(3, std::nullopt));
  ASSERT_FALSE(reporter->test_result(integration_test("a"), outcome(Kind::ok), {}, {}, tally));
  ASSERT_FALSE(reporter->timeout_warning(integration_test("slow")));
  ASSERT_FALSE(reporter->test_result(integration_test("slow"), outcome(Kind::failed), {}, {}, tally));
  // The warning is appended right after the mark and ends its line, but the reporter still treats
  // the marks as open. The failure therefore writes its count, with the leading space, on a line
  // where no mark stands.
  EXPECT_EQ(term.bytes, "\nrunning 3 tests\n.test slow has been running for over 60 seconds\n 1/3\nslow --- FAILED\n");
}

TEST(TerseReport, SingleIgnoredTestShowsItsMessage) {
  RecordingTerminal term;
  auto reporter = run_reporter(ReportFormat::terse, term, false, false);
  ASSERT_TRUE(drive_run(*reporter, {ignored_step("later", "needs a network")}).ok());
  // The newline after the mark ends its line, so no blank line separates it from the summary. The
  // message line comes last, after the summary's own blank line, and ends with a blank line too.
  EXPECT_EQ(term.bytes,
            "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; "
            "finished in 0.84s\n\ntest: later, ignore_message: needs a network\n\n");
  // Without a message, or with more tests announced, no such line.
  RecordingTerminal two;
  ASSERT_TRUE(drive_run(*run_reporter(ReportFormat::terse, two, false, false),
                        {ignored_step("later", "needs a network"), ok_step("b")})
                  .ok());
  EXPECT_EQ(two.bytes.find("ignore_message"), std::string::npos);
}

// ---- run start, name text, time suffix ----

TEST(ConsoleReport, RunningLineForms) {
  struct Case {
    std::size_t count;
    std::optional<std::uint64_t> seed;
    const char* expected;
  };
  // Only the count 1 takes the singular. The last seed is the largest 64-bit unsigned value;
  // passing through a signed type, it would print as -1.
  const Case cases[] = {
      {1, std::nullopt, "\nrunning 1 test\n"},
      {0, std::nullopt, "\nrunning 0 tests\n"},
      {3, 7, "\nrunning 3 tests (shuffle seed: 7)\n"},
      {2, 18446744073709551615ull, "\nrunning 2 tests (shuffle seed: 18446744073709551615)\n"},
  };
  for (const Case& c : cases) {
    for (const ReportFormat format : {ReportFormat::pretty, ReportFormat::terse}) {
      RecordingTerminal term;
      ASSERT_FALSE(run_reporter(format, term, true, false)->run_start(c.count, c.seed));
      EXPECT_EQ(term.bytes, c.expected);
      // One write and one flush, with no colour call although colour is on: the whole line goes
      // out as a single piece.
      EXPECT_EQ(term.calls, "WF");
    }
  }
}

TEST(ConsoleReport, NoTestSelected) {
  for (const ReportFormat format : {ReportFormat::pretty, ReportFormat::terse}) {
    RecordingTerminal term;
    // ok() here says only that the output calls succeeded. That an empty run counts as passed is
    // seen in the summary's "ok", and the 3 filtered tests appear there alone, not in the running
    // line.
    ASSERT_TRUE(drive_run(*run_reporter(format, term, false, true), {}, filtering(3)).ok());
    EXPECT_EQ(term.bytes,
              "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out; "
              "finished in 0.84s\n\n");
  }
}

TEST(PrettyReport, NameTextMarkersAndFill) {
  // Gives each case a fresh descriptor with one change applied; the generic parameter lets every
  // case pass its own lambda.
  auto marked = [](auto change) {
    runner::TestDescriptor d = integration_test("t");
    change(d);
    return d;
  };
  struct Case {
    runner::TestDescriptor desc;
    std::string expected;
  };
  // The table fixes which marker wins when several flags are set: an expected panic over
  // compile_fail, and compile_fail over compile_only. Being ignored removes the compile marker. In
  // the last case the name is padded to the column width before the separator, 1 letter and 31
  // spaces.
  const Case cases[] = {
      {integration_test("t"), "test t ... "},
      {marked([](auto& d) {
         d.expected_failure.kind = runner::ExpectedFailure::Kind::any;
         d.compile_fail = true;
       }),
       "test t - should panic ... "},
      {marked([](auto& d) {
         d.compile_fail = true;
         d.compile_only = true;
       }),
       "test t - compile fail ... "},
      {marked([](auto& d) { d.compile_only = true; }), "test t - compile ... "},
      {marked([](auto& d) {
         d.compile_only = true;
         d.ignore = true;
       }),
       "test t ... "},
      {marked([](auto& d) { d.fill = runner::NameFill::right; }), "test t" + std::string(31, ' ') + " ... "},
  };
  for (const Case& c : cases) {
    RecordingTerminal term;
    ASSERT_FALSE(run_reporter(ReportFormat::pretty, term, false, false)->test_start(c.desc));
    EXPECT_EQ(term.bytes, c.expected);
    RecordingTerminal parallel;
    // With several threads the start of a test prints nothing, because another test's line could
    // come before its result. The name is written with the result instead.
    ASSERT_FALSE(run_reporter(ReportFormat::pretty, parallel, false, true)->test_start(c.desc));
    EXPECT_EQ(parallel.bytes, "");
  }
}

TEST(PrettyReport, TimeSuffixColorByCategoryWithAtLeastComparisons) {
  runner::TimeLimits limits;
  // Only the unit limits are replaced, so the other categories in the table show the defaults: a
  // warning from 500 ms and critical from 1 s for integration tests, and 60 s and 120 s for
  // unknown ones.
  limits.unit = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)};
  struct Case {
    runner::Category category;
    Duration time;
    const char* suffix;
  };
  using runner::Category;
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  // The first two cases print the same digits but differ in colour: the limit is compared with the
  // exact time, not with the rounded text, and reaching the limit is enough. The last two pin the
  // rounding to milliseconds when a time lies halfway: 62.5 ms shows as 0.062 and 1.5 ms as 0.002,
  // so halves do not simply go up.
  const Case cases[] = {
      {Category::integration, nanoseconds(499'999'999), " <0.500s>"},
      {Category::integration, milliseconds(500), "[3] <0.500s>[/]"},
      {Category::integration, milliseconds(999), "[3] <0.999s>[/]"},
      {Category::integration, milliseconds(1000), "[1] <1.000s>[/]"},
      {Category::unit, milliseconds(9), " <0.009s>"},
      {Category::unit, milliseconds(10), "[3] <0.010s>[/]"},
      {Category::unit, milliseconds(20), "[1] <0.020s>[/]"},
      {Category::doctest, milliseconds(500), "[3] <0.500s>[/]"},
      {Category::unknown, milliseconds(59'999), " <59.999s>"},
      {Category::unknown, seconds(60), "[3] <60.000s>[/]"},
      {Category::unknown, seconds(120), "[1] <120.000s>[/]"},
      {Category::integration, nanoseconds(62'500'000), " <0.062s>"},
      {Category::integration, nanoseconds(1'500'000), " <0.002s>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.count());
    runner::TestDescriptor desc = integration_test("t");
    desc.category = c.category;
    RecordingTerminal term;
    // Parallel mode makes test_result write the name as well, so one call yields the full line and
    // no test_start is needed.
    auto reporter = run_reporter(ReportFormat::pretty, term, true, true, limits);
    ASSERT_FALSE(reporter->test_result(desc, outcome(Kind::ok), c.time, {}, {}));
    EXPECT_EQ(term.transcript, std::string("test t ... [2]ok[/]") + c.suffix + "\n");
    EXPECT_TRUE(term.pieces_well_formed());
  }
  // Uncoloured beyond the critical time when colour is not wanted; no suffix without limits
  // or without a time.
  RecordingTerminal plain;
  ASSERT_FALSE(run_reporter(ReportFormat::pretty, plain, false, true, limits)
                   ->test_result(integration_test("t"), outcome(Kind::ok), std::chrono::seconds(5), {}, {}));
  EXPECT_EQ(plain.transcript, "test t ... ok <5.000s>\n");
  RecordingTerminal no_limits;
  ASSERT_FALSE(run_reporter(ReportFormat::pretty, no_limits, false, true)
                   ->test_result(integration_test("t"), outcome(Kind::ok), std::chrono::seconds(5), {}, {}));
  EXPECT_EQ(no_limits.transcript, "test t ... ok\n");
  RecordingTerminal no_time;
  ASSERT_FALSE(run_reporter(ReportFormat::pretty, no_time, false, true, limits)
                   ->test_result(integration_test("t"), outcome(Kind::ignored), std::nullopt, {}, {}));
  EXPECT_EQ(no_time.transcript, "test t ... ignored\n");
}

TEST(TerseReport, NeverShowsTimes) {
  RecordingTerminal term;
  ReporterSettings settings;
  settings.parallel = true;
  // Having limits at all is what makes the pretty report show times. With the default ones, 3
  // seconds is past the critical time of an integration test, so a suffix would have every reason
  // to appear here.
  settings.time_limits = runner::TimeLimits{};
  auto reporter = runner::make_run_reporter(ReportFormat::terse, term, settings);
  Step slow = ok_step("slow");
  slow.exec_time = std::chrono::seconds(3);
  ASSERT_TRUE(drive_run(*reporter, {slow}).ok());
  EXPECT_EQ(term.bytes.find('<'), std::string::npos);
}

// ---- sections ----

TEST(ConsoleReport, SectionNamesSortedByBytesAndBlocksOnlyForOutput) {
  // The names separate byte order from other orders: uppercase A (0x41) sorts before lowercase a
  // (0x61), alph before alpha as its prefix, and the accented name last because its first byte is
  // 0xC3. Blocks are not sorted: beta comes before Alpha, as they ran. The three tests without
  // output get no block but are still listed by name.
  std::vector<Step> steps = {failed_step("beta", "b out\n"), failed_step("alpha"), failed_step("Alpha", "A\xff!"),
                             failed_step("alph"), failed_step("\xc3\xa9t\xc3\xa9")};
  RecordingTerminal term;
  ASSERT_TRUE(
      drive_run(*run_reporter(ReportFormat::pretty, term, false, true), steps, with_elapsed(Duration::zero())).ok());
  const std::string expected_tail =
      "\nfailures:\n"
      "\n"
      "---- beta stdout ----\nb out\n\n"
      "---- Alpha stdout ----\nA\xef\xbf\xbd!\n"  // invalid UTF-8 shows as U+FFFD
      "\nfailures:\n"
      "    Alpha\n    alph\n    alpha\n    beta\n    \xc3\xa9t\xc3\xa9\n"
      "\ntest result: FAILED. 0 passed; 5 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n";
  // Without this check a shorter output would make the subtraction below wrap around, and substr
  // would throw instead of the test failing with a message.
  ASSERT_GE(term.bytes.size(), expected_tail.size());
  EXPECT_EQ(term.bytes.substr(term.bytes.size() - expected_tail.size()), expected_tail);
}

TEST(ConsoleReport, ShowOutputPrintsSuccessesEvenWhenNoneSucceeded) {
  for (const ReportFormat format : {ReportFormat::pretty, ReportFormat::terse}) {
    RecordingTerminal term;
    ASSERT_TRUE(drive_run(*run_reporter(format, term, false, true), {failed_step("x")}, showing_output()).ok());
    // Both headings of the successes section are written even with nothing between or below them,
    // and the section stands before the failures.
    const std::string tail =
        "\nsuccesses:\n\nsuccesses:\n"
        "\nfailures:\n\nfailures:\n    x\n"
        "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.84s\n\n";
    EXPECT_EQ(term.bytes.substr(term.bytes.size() - tail.size()), tail);
  }
}

TEST(ConsoleReport, ShowOutputListsSuccessesWithTheirOutput) {
  RecordingTerminal term;
  ASSERT_TRUE(drive_run(*run_reporter(ReportFormat::pretty, term, false, true),
                        {ok_step("quiet"), ok_step("loud", "said something\n")}, showing_output())
                  .ok());
  // quiet has no output and so no block, yet it is listed. The names are sorted, which puts loud
  // first although it ran second.
  EXPECT_EQ(term.bytes,
            "\nrunning 2 tests\ntest quiet ... ok\ntest loud ... ok\n"
            "\nsuccesses:\n\n---- loud stdout ----\nsaid something\n\n\nsuccesses:\n    loud\n    quiet\n"
            "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.84s\n\n");
}

TEST(ConsoleReport, TimeLimitFailuresByFormat) {
  // Built as a passing step whose outcome is then replaced, which keeps its output. That output
  // starts with a newline, and the report shows it as it is, as an empty line below the block's
  // heading.
  Step timed = ok_step("slow", "\nthread output\n");
  timed.outcome = outcome(Kind::timed_out);
  Step with_message = failed_step("late_panic", "out\n");
  with_message.outcome = outcome(Kind::failed_with_message, "panicked after reporting success");

  RecordingTerminal pretty;
  ASSERT_TRUE(drive_run(*run_reporter(ReportFormat::pretty, pretty, false, true), {timed, with_message}).ok());
  // The ordinary failures come before the timed-out ones, although the timeout arrived first. The
  // outcome's message becomes a note line after the captured output. The note brings no newline of
  // its own, so the one that closes a block ends it and no blank line is left, unlike after
  // "hello" in the shared sections. Both kinds count as failed in the summary.
  EXPECT_EQ(pretty.bytes,
            "\nrunning 2 tests\ntest slow ... FAILED (time limit exceeded)\ntest late_panic ... FAILED\n"
            "\nfailures:\n\n---- late_panic stdout ----\nout\nnote: panicked after reporting success\n"
            "\nfailures:\n    late_panic\n"
            "\nfailures (time limit exceeded):\n\n---- slow stdout ----\n\nthread output\n\n"
            "\nfailures (time limit exceeded):\n    slow\n"
            "\ntest result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.84s\n\n");

  // Terse: the ordinary failure line, a failures section even when empty, no time-limit list.
  RecordingTerminal terse;
  ASSERT_TRUE(drive_run(*run_reporter(ReportFormat::terse, terse, false, true), {timed}).ok());
  EXPECT_EQ(terse.bytes,
            "\nrunning 1 test\nslow --- FAILED\n"
            "\nfailures:\n\nfailures:\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.84s\n\n");
}

// ---- errors ----

// An error at any call ends the operation at once and reaches the caller unchanged.
TEST(ConsoleReport, FirstOutputErrorStopsEverything) {
  for (const ReportFormat format : {ReportFormat::pretty, ReportFormat::terse}) {
    RecordingTerminal full;
    // A complete run first tells how many terminal calls there are, so the loop below can fail at
    // each one in turn. Colour is on so that the calls setting and resetting it are among them.
    ASSERT_TRUE(drive_run(*run_reporter(format, full, true, true), ok_failed_ok()).ok());
    for (std::size_t k = 0; k < full.calls.size(); ++k) {
      RecordingTerminal term;
      term.fail_at_call = k;
      const auto answer = drive_run(*run_reporter(format, term, true, true), ok_failed_ok());
      ASSERT_FALSE(answer.ok()) << k;
      EXPECT_EQ(answer.error().message, "recorded failure");
      // k counts from zero, so k + 1 recorded calls mean that the failing call was the last:
      // nothing was written, reset or flushed after it.
      EXPECT_EQ(term.calls.size(), k + 1);
    }
  }
}

// ---- log lines ----

TEST(LogLine, OutcomeTextsNamesAndTimes) {
  runner::TestDescriptor plain = integration_test("stdin_body_accepted");
  // The reason for ignoring a test is part of its descriptor, not of its outcome; hence a second
  // descriptor, while the outcome in its case is the same as for the plain ignored test.
  runner::TestDescriptor ignored = ignored_step("later", "needs a network").desc;
  runner::TestOutcome measured = outcome(Kind::measured);
  measured.bench = {Duration(1234), Duration(56)};
  struct Case {
    // Points at one of the two local descriptors above, which outlive the table.
    const runner::TestDescriptor* desc;
    runner::TestOutcome outcome;
    std::optional<Duration> time;
    const char* expected;
  };
  // The outcome text comes first, then the name, then the time if there is one. A message or
  // reason goes before the name, so "needs a network later" is the reason followed by the test
  // name later. Times are rounded as in the pretty report, 62.5 ms to 0.062.
  const Case cases[] = {
      {&plain, outcome(Kind::ok), std::chrono::milliseconds(532), "ok stdin_body_accepted <0.532s>\n"},
      {&plain, outcome(Kind::ok), std::nullopt, "ok stdin_body_accepted\n"},
      {&plain, outcome(Kind::failed), Duration(62'500'000), "failed stdin_body_accepted <0.062s>\n"},
      {&plain, outcome(Kind::failed_with_message, "panicked after reporting success"), std::nullopt,
       "failed: panicked after reporting success stdin_body_accepted\n"},
      {&plain, outcome(Kind::timed_out), std::chrono::seconds(2),
       "failed (time limit exceeded) stdin_body_accepted <2.000s>\n"},
      {&plain, outcome(Kind::ignored), std::nullopt, "ignored stdin_body_accepted\n"},
      {&ignored, outcome(Kind::ignored), std::nullopt, "ignored: needs a network later\n"},
      {&plain, measured, std::nullopt, "1234 ns/iter (+/- 56) stdin_body_accepted\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runner::result_log_line(*c.desc, c.outcome, c.time), c.expected);
  EXPECT_EQ(runner::listing_log_line("test", plain), "test stdin_body_accepted\n");
  EXPECT_EQ(runner::listing_log_line("benchmark", plain), "benchmark stdin_body_accepted\n");
}

}  // namespace

namespace {

// The section of a failed-with-message outcome written from its output and its message reads as
// the failures section shows it, where the note has joined the output (an early end's notice
// writes the former, the report the latter), output not UTF-8 at its end included.
TEST(FailureSection, ANoteWrittenApartReadsAsOneJoinedToTheOutput) {
  // The last text breaks off inside a three-byte UTF-8 character. Joined, the note's bytes follow
  // the broken ones before the section is written; apart, the output ends there. Replacing invalid
  // bytes must give the same text both ways. The empty output and the empty message cover the
  // joins where one side is missing.
  for (const char* captured : {"", "out\n", "cut \xe2\x82"}) {
    for (const char* message : {"", "test did not fail as expected"}) {
      std::string joined = captured;
      runner::append_outcome_note(joined, message);
      std::string expected;
      runner::append_failure_section(expected, "t", joined);
      std::string apart;
      runner::append_failure_section(apart, "t", captured, message);
      EXPECT_EQ(apart, expected) << captured << " / " << message;
    }
  }
  // The loop shows only that the two ways agree, which they would also do if both were wrong; this
  // fixes the actual text once.
  std::string section;
  runner::append_failure_section(section, "t", "out\n", "test did not fail as expected");
  EXPECT_EQ(section, "---- t stdout ----\nout\nnote: test did not fail as expected\n");
}

}  // namespace
