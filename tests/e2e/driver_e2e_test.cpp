// The run driver end to end: the fixture suite run as a real child process, its exit status and
// whole outputs compared once thread ids and times are normalised.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "closed_output.hpp"
#include "normalise.hpp"
#include "platform/fs.hpp"
#include "platform/io_error.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "runner/cli/parse.hpp"
#include "source_position.hpp"

namespace {

// Paths of the two child programs, from macros that have to be defined before this point.
// `kFixture` is what `run_fixture` starts unless told otherwise; `kDynamic` is passed by the two
// tests of tables made at run time, at the end.
const std::string kFixture = E2E_FIXTURE;
const std::string kDynamic = E2E_DYNAMIC;

using Env = std::vector<std::pair<std::string, std::string>>;

// Starts `program` as a child, waits for it and hands back its status and both output streams. A
// child that cannot be run is recorded as a failure of the calling test, which then goes on with
// an empty Output, so its own comparisons may fail as well; the first message is the one to read.
platform::Output run_fixture(const std::vector<std::string>& args, const Env& env = {},
                             const std::string& program = kFixture) {
  platform::Command cmd(program);
  cmd.args(args);
  // The two defaults come before the caller's pairs, because some tests name the same variables
  // again with other values: the fail-fast test sets FIXTURE_SLOW_MS to 600000 and the backtrace
  // test sets INTAKE_BACKTRACE to 1. Set after the loop, the defaults would be the last word.
  cmd.env("FIXTURE_SLOW_MS", "0");
  cmd.env("INTAKE_BACKTRACE", "0");
  for (const auto& [name, value] : env) cmd.env(name, value);
  auto result = cmd.run();
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().debug());
  if (!result) return {};
  return std::move(result).value();
}

// Thread ids, the run's duration and the positions inside the runner's own sources vary; all
// else is compared as it is.
using test_support::normalise;

// The fixture suite names its source file with the platform's separators ('\\' on Windows),
// in its table and in the positions of its checks alike.
std::string native(const std::string& text) { return test_support::with_native_separators(text); }

// Where the fixture suite reports its failures, found in its source as it is now: a check at
// the parenthesis of its call; an exception that is not a test failure at its test's
// declaration.
const std::string kFixtureSource = E2E_FIXTURE_SOURCE;
// Builds `path:line:column` as a failure report prints it. `after` is an anchor, the declaration
// of the test, so that the same check text in an earlier test is not taken for this one. The path
// is the name the suite reports, written with forward slashes and turned by `native` later;
// `kFixtureSource` is where the text is read from.
std::string fixture_at(std::string_view after, std::string_view text) {
  return "tests/fixtures/fixture_suite.cpp:" + test_support::line_column(kFixtureSource, after, text);
}
// A test's declaration: the column of its name, after the macro's parenthesis.
std::string declared_at(std::string_view macro, std::string_view name) {
  // The empty anchor lets the search begin at the top of the source. The text sought is the macro,
  // its parenthesis and the name, such as `INTAKE_TEST(exception_int`, and leaves out whatever
  // follows the name.
  const auto at = test_support::find_in_source(kFixtureSource, "", std::string(macro) + "(" + std::string(name));
  // A declaration that is not found becomes readable text inside the expected output, so the
  // comparison fails and names it, where reading the empty result would be undefined behaviour.
  if (!at) return "(no declaration of " + std::string(name) + ")";
  // Moves the column from the macro to the name. `INTAKE_TEST` has 11 characters, so a match at
  // column 1 gives 1 + 11 + 1 = 13; `INTAKE_TEST_RESULT` has 18 and gives 20.
  return "tests/fixtures/fixture_suite.cpp:" + std::to_string(at->line) + ":" +
         std::to_string(at->column + macro.size() + 1);
}
// These positions are worked out during static initialisation, before a test starts. Constants of
// one source file are initialised in the order they are written, so `kFixtureSource` has to stay
// above them.
const std::string kAbortsOnRequestAt = declared_at("INTAKE_TEST", "aborts_on_request");
const std::string kExceptionIntAt = declared_at("INTAKE_TEST", "exception_int");
const std::string kExceptionStdAt = declared_at("INTAKE_TEST", "exception_std");
const std::string kReturnsErrorAt = declared_at("INTAKE_TEST_RESULT", "returns_error");
// The condition is spelt as in the fixture source. Rewording the check there means changing it
// here and in the `assertion failed:` lines the tests expect.
const std::string kFailingQuietAt = fixture_at("INTAKE_TEST(failing_quiet)", "INTAKE_CHECK(quiet)");
const std::string kFailingWithOutputAt = fixture_at("INTAKE_TEST(failing_with_output)", "INTAKE_CHECK_EQ(left, right)");

// Ends in a newline and holds nothing that varies, so it can be joined into expected texts and
// also searched for in output that has not been normalised.
constexpr const char* note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

// Binary mode keeps the line ends as the child wrote them. A file that cannot be opened gives an
// empty string, not an error, and so shows up as a failed comparison in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DriverEndToEnd, AllPassingExitsWithZero) {
  // The filter matches by substring and picks two of the fixture's 17 tests, which is where the 15
  // filtered out come from. One thread fixes the order of the result lines.
  const auto out = run_fixture({"--test-threads", "1", "passing"});
  EXPECT_EQ(out.status.code, 0u);
  EXPECT_EQ(normalise(out.stdout_bytes),
            "\nrunning 2 tests\ntest passing_quiet ... ok\ntest passing_with_output ... ok\n\n"
            "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out; finished in N.NNs\n\n");
  EXPECT_EQ(out.stderr_bytes, "");
}

TEST(DriverEndToEnd, AFailureExitsWith101) {
  const auto out = run_fixture({"--test-threads", "1", "--exact", "failing_quiet"});
  EXPECT_EQ(out.status.code, 101u);
  // The failure report belongs to the captured output of the test and is printed on standard
  // output in the failures section; standard error stays empty. `normalise` is applied to what the
  // child wrote, `native` to what is expected. One test chosen and 16 filtered out again make 17.
  EXPECT_EQ(normalise(out.stdout_bytes),
            native(std::string("\nrunning 1 test\ntest failing_quiet ... FAILED\n\nfailures:\n\n---- failing_quiet stdout ----\n"
                        "\nthread 'failing_quiet' (ID) panicked at " + kFailingQuietAt + ":\n"
                        "assertion failed: quiet\n") +
                note +
                "\n\nfailures:\n    failing_quiet\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; "
                "0 measured; 16 filtered out; finished in N.NNs\n\n"));
  EXPECT_EQ(out.stderr_bytes, "");
}

TEST(DriverEndToEnd, HelpExitsWithZero) {
  // The expected help is made in this process by the parser itself, given the same program path as
  // argument 0, so the test does not have to be edited when the wording of the help changes.
  const auto expected = runner::parse_command_line({kFixture, "--help"});
  // Has to be an ASSERT: `std::get` below throws if the parser answered with something other than
  // a help request.
  ASSERT_TRUE(std::holds_alternative<runner::HelpRequested>(expected));
  for (const char* flag : {"--help", "-h"}) {
    const auto out = run_fixture({flag});
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stdout_bytes, std::get<runner::HelpRequested>(expected).text);
    EXPECT_EQ(out.stderr_bytes, "");
  }
}

TEST(DriverEndToEnd, BadCommandLineExitsWith101) {
  const auto out = run_fixture({"--bogus"});
  EXPECT_EQ(out.status.code, 101u);
  EXPECT_EQ(out.stdout_bytes, "");
  // The option is named without its dashes, and the empty standard output shows that no test was
  // started and no heading printed.
  EXPECT_EQ(out.stderr_bytes, "error: Unrecognized option: 'bogus'\n");
}

TEST(DriverEndToEnd, BadThreadCountVariableIsFatal) {
  // Zero, a negative number, a word and the empty string: four values that are not a positive
  // integer.
  for (const char* value : {"0", "-2", "x", ""}) {
    const auto out = run_fixture({"passing"}, {{"INTAKE_TEST_THREADS", value}});
#ifdef _WIN32
    if (std::string(value).empty()) continue;  // an empty value unsets a variable on Windows
#endif
    EXPECT_EQ(out.status.code, 101u) << value;
    EXPECT_EQ(out.stdout_bytes, "") << value;
    // The report names thread 'main' because the value is refused before a test thread exists. Its
    // position lies in the runner's own sources, so `normalise` turns the line and column into
    // L:C; the file name is still compared.
    EXPECT_EQ(normalise(out.stderr_bytes),
              native(std::string("\nthread 'main' (ID) panicked at runner/driver/thread_count.cpp:L:C:\n"
                          "INTAKE_TEST_THREADS is `") +
                  value + "`, should be a positive integer.\n" + note))
        << value;
  }
  // "+4" is four threads: the parallel report prints each name only with its result.
  const auto out = run_fixture({"--exact", "passing_quiet"}, {{"INTAKE_TEST_THREADS", "+4"}});
  EXPECT_EQ(out.status.code, 0u);
  EXPECT_EQ(out.stderr_bytes, "");
}

TEST(DriverEndToEnd, OnlyTheFirstFailureOfTheProcessCarriesTheNote) {
  // --show-output: an expected failure passes, and its report may be the process's first.
  const auto out = run_fixture({"--test-threads", "4", "--show-output", "fail", "exception"});
  EXPECT_EQ(out.status.code, 101u);
  std::size_t notes = 0;
  // Resuming at `at + 1` steps past the match just counted; resuming at `at` would find the same
  // one for ever.
  for (auto at = out.stdout_bytes.find(note); at != std::string::npos; at = out.stdout_bytes.find(note, at + 1)) {
    ++notes;
  }
  EXPECT_EQ(notes, 1u) << out.stdout_bytes;
}

TEST(DriverEndToEnd, BacktracesReplaceTheNote) {
  const auto out = run_fixture({"--test-threads", "1", "--exact", "failing_quiet"}, {{"INTAKE_BACKTRACE", "1"}});
  EXPECT_EQ(out.status.code, 101u);
  // The text begins after the thread id, so it can be looked for in the raw output. The frames of
  // the backtrace differ between builds and are not compared.
  const std::string report = native("panicked at " + kFailingQuietAt + ":\nassertion failed: quiet\n");
  const auto at = out.stdout_bytes.find(report);
  // Has to stop the test: with `npos`, the sum in the next comparison would wrap round to a
  // position that means nothing.
  ASSERT_NE(at, std::string::npos) << out.stdout_bytes;
  // 17 is the length of `stack backtrace:` with its newline, 16 + 1. The heading must follow the
  // report at once, where the note would otherwise stand.
  EXPECT_EQ(out.stdout_bytes.compare(at + report.size(), 17, "stack backtrace:\n"), 0) << out.stdout_bytes;
  EXPECT_EQ(out.stdout_bytes.find("note: run with"), std::string::npos);
}

TEST(DriverEndToEnd, WholeRunOnOneThread) {
  const auto out = run_fixture({"--test-threads", "1"});
  EXPECT_EQ(out.status.code, 101u);
  EXPECT_EQ(out.stderr_bytes, "");
  // The tally can be checked against the lines: 9 ok, 6 FAILED and 2 ignored make 17.
  // `aborts_on_request` passes because FIXTURE_ABORT is not set here, and `bench_sum` counts as a
  // passed test, not as a measured one. The note follows `exception_int`, the first report of the
  // process. A new test in the fixture suite changes this text and the filtered-out counts of the
  // other tests.
  EXPECT_EQ(normalise(out.stdout_bytes),
            native(std::string("\nrunning 17 tests\n"
                        "test aborts_on_request ... ok\n"
                        "test bench_sum ... ok\n"
                        "test escape \"quote\" & <tag> \\ \x01 end ... ok\n"
                        "test exception_int ... FAILED\n"
                        "test exception_std ... FAILED\n"
                        "test expected_failure_fails - should panic ... ok\n"
                        "test expected_failure_passes - should panic ... FAILED\n"
                        "test failing_quiet ... FAILED\n"
                        "test failing_with_output ... FAILED\n"
                        "test ignored_plain ... ignored\n"
                        "test ignored_with_reason ... ignored, waiting for a fix\n"
                        "test passing_quiet ... ok\n"
                        "test passing_with_output ... ok\n"
                        "test returns_error ... FAILED\n"
                        "test slow ... ok\n"
                        "test threads_keep_writing ... ok\n"
                        "test unicode_名前_ü ... ok\n"
                        "\nfailures:\n\n"
                        "---- exception_int stdout ----\n"
                        "\nthread 'exception_int' (ID) panicked at " + kExceptionIntAt + ":\n"
                        "non-standard exception of type int thrown\n") +
                note +
                "\n---- exception_std stdout ----\n"
                "\nthread 'exception_std' (ID) panicked at " + kExceptionStdAt + ":\n"
                "exception of type std::runtime_error thrown: standard exception text\n"
                "\n---- expected_failure_passes stdout ----\n"
                "note: test did not fail as expected\n"
                "---- failing_quiet stdout ----\n"
                "\nthread 'failing_quiet' (ID) panicked at " + kFailingQuietAt + ":\n"
                "assertion failed: quiet\n"
                "\n---- failing_with_output stdout ----\n"
                "stdout line of a failing test\n"
                "stderr line of a failing test\n"
                "\nthread 'failing_with_output' (ID) panicked at " + kFailingWithOutputAt + ":\n"
                "assertion failed: left == right\n  left: 1\n right: 2\n"
                // A returned error text is reported as a failure is, at the test's declaration.
                "\n---- returns_error stdout ----\n"
                "\nthread 'returns_error' (ID) panicked at " + kReturnsErrorAt + ":\n"
                "the error text of a returned failure\n"
                "\n\nfailures:\n"
                "    exception_int\n    exception_std\n    expected_failure_passes\n    failing_quiet\n"
                "    failing_with_output\n    returns_error\n"
                "\ntest result: FAILED. 9 passed; 6 failed; 2 ignored; 0 measured; 0 filtered out; "
                "finished in N.NNs\n\n"));
}

// A test that would run for ten minutes is abandoned: were it waited for, this would hang.
TEST(DriverEndToEnd, FailFastEndsWithoutWaitingForRunningTests) {
  // Two threads let `failing_quiet` fail while `slow` is still running, and `--exact` takes both
  // names. The expected heading says 2 tests but the summary counts one: the abandoned test gets
  // no result line and appears in no tally, so 1 failed and 15 filtered out make 16, not 17.
  const auto out = run_fixture({"-Zunstable-options", "--fail-fast", "--test-threads", "2", "--exact", "slow",
                                "failing_quiet"},
                               {{"FIXTURE_SLOW_MS", "600000"}, {"INTAKE_UNSTABLE_OPTIONS", "1"}});
  EXPECT_EQ(out.status.code, 101u);
  EXPECT_EQ(normalise(out.stdout_bytes),
            native(std::string("\nrunning 2 tests\ntest failing_quiet ... FAILED\n\nfailures:\n\n---- failing_quiet stdout ----\n"
                        "\nthread 'failing_quiet' (ID) panicked at " + kFailingQuietAt + ":\n"
                        "assertion failed: quiet\n") +
                note +
                "\n\nfailures:\n    failing_quiet\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; "
                "0 measured; 15 filtered out; finished in N.NNs\n\n"));
}

TEST(DriverEndToEnd, CapturedOutputAppearsWithShowOutput) {
  const auto out = run_fixture({"--test-threads", "1", "--show-output", "threads_keep_writing", "unicode"});
  EXPECT_EQ(out.status.code, 0u);
  // Under `--show-output` the successes come twice, first with their output and then as a list of
  // names. The byte that is not valid UTF-8 is expected as EF BF BD, the encoding of U+FFFD, while
  // the valid characters beside it come through unchanged.
  EXPECT_EQ(normalise(out.stdout_bytes),
            "\nrunning 2 tests\ntest threads_keep_writing ... ok\ntest unicode_名前_ü ... ok\n\nsuccesses:\n\n"
            "---- threads_keep_writing stdout ----\nhelper 0 started\nhelper 1 started\ntest returns\n\n"
            "---- unicode_名前_ü stdout ----\ngrüße, 名前, and an invalid byte: \xef\xbf\xbd\n\n\n"
            "successes:\n    threads_keep_writing\n    unicode_名前_ü\n\n"
            "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out; finished in N.NNs\n\n");
}

// With capture the hook saves what the test wrote; without, the test wrote it straight out.
// Either way the runner's report, not the C++ runtime's text, tells of the abort, and the
// abort that ends the hook's work names the test that was running.
TEST(DriverEndToEnd, AbortHookWritesTheCapturedOutputThenTheReport) {
  // The empty row runs with capture, the other without. Both are held to the same expected streams
  // below, so a difference between the two settings shows as a failure.
  const std::vector<std::vector<std::string>> capture_settings = {{}, {"--no-capture"}};
  for (const auto& setting : capture_settings) {
    std::vector<std::string> args = {"--test-threads", "1", "--exact", "aborts_on_request"};
    args.insert(args.end(), setting.begin(), setting.end());
    const std::string row = setting.empty() ? "captured" : setting[0];
    // FIXTURE_ABORT makes the test abort; in the run of the whole suite it is unset and the same
    // test passes.
    const auto out = run_fixture(args, {{"FIXTURE_ABORT", "1"}});
    // How an abort shows in the exit status depends on the platform, so it is merely required to
    // be neither success nor 101, the status of an ordinary failed run.
    EXPECT_NE(out.status.code, 0u) << row;
    EXPECT_NE(out.status.code, 101u) << row;
    // No result word and no summary follow, since the process ends in the middle of the test. The
    // captured text continues the line that announces the test.
    EXPECT_EQ(out.stdout_bytes, "\nrunning 1 test\ntest aborts_on_request ... captured before the abort\n") << row;
    EXPECT_EQ(normalise(out.stderr_bytes),
              native(std::string("\nthread 'aborts_on_request' (ID) panicked at " + kAbortsOnRequestAt + ":\n"
                                 "exception of type std::runtime_error thrown: escaped a noexcept function\n") +
                     note) +
                  "\nerror: the process crashed with SIGABRT (abort) while running test aborts_on_request\n")
        << row;
  }
}

TEST(DriverEndToEnd, LogFileWithItsDeprecationWarning) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string log = dir.value().path() + "/run.log";
  // The three substrings pick five tests, two passing, two ignored and one failing, which gives
  // the five lines of the log. `returns_error` is the reason for status 101.
  auto out = run_fixture({"--test-threads", "1", "--logfile", log, "passing", "ignored", "returns"});
  EXPECT_EQ(out.status.code, 101u);
  // The warning is expected without a newline at its end.
  EXPECT_EQ(out.stderr_bytes, "warning: `--logfile` is deprecated");
  EXPECT_EQ(read_file(log),
            "ignored ignored_plain\nignored: waiting for a fix ignored_with_reason\nok passing_quiet\nok passing_with_output\n"
            "failed returns_error\n");

  // Writes to the same log path as the run above. The comparison below holds the lines of this
  // listing alone, so a log that was appended to would fail. The log puts the kind before the
  // name, standard output the name before the kind.
  out = run_fixture({"--list", "--format", "terse", "--logfile", log, "bench", "slow"});
  EXPECT_EQ(out.status.code, 0u);
  EXPECT_EQ(out.stdout_bytes, "bench_sum: benchmark\nslow: test\n");
  EXPECT_EQ(read_file(log), "benchmark bench_sum\ntest slow\n");
}

TEST(DriverEndToEnd, BrokenStandardOutputIsAnOutputError) {
  struct Case {
    e2e::BrokenOutput how;
    // The errno value expected from the write. The message is built from it by
    // `platform::IoError`, so the system's wording is not spelt out here.
    int os_code;
    std::vector<std::string> args;
  };
  // A pipe without a reader gives EPIPE, a closed descriptor EBADF. Running and listing are both
  // tried, and the same words, `when listing tests`, are expected for either.
  const Case cases[] = {
      {e2e::BrokenOutput::no_reader, EPIPE, {"--test-threads", "1", "passing"}},
      {e2e::BrokenOutput::no_reader, EPIPE, {"--list"}},
      {e2e::BrokenOutput::closed, EBADF, {"--test-threads", "1", "passing"}},
  };
  for (const Case& c : cases) {
    const auto run = e2e::run_with_broken_stdout(kFixture, c.args, c.how);
    // No result means that the platform offers no way to set this up. GTEST_SKIP returns from the
    // test, so `run` is not read after it.
    if (!run) GTEST_SKIP() << "no broken-pipe test on this platform";
    EXPECT_EQ(run->status, 101u) << c.args[0];
    EXPECT_EQ(run->stderr_bytes,
              "error: io error when listing tests: " + platform::IoError::from_os(c.os_code).debug() + "\n")
        << c.args[0];
  }
}

#ifndef _WIN32
TEST(DriverEndToEnd, ArgumentThatIsNotTextIsFatal) {
  // The byte 0xFF occurs nowhere in valid UTF-8. Arguments are counted with the program as 0, so
  // `passing` is 1 and this one is 2; the report shows the byte as U+FFFD.
  const auto out = run_fixture({"passing", "bad\xff"});
  EXPECT_EQ(out.status.code, 101u);
  EXPECT_EQ(out.stdout_bytes, "");
  EXPECT_EQ(normalise(out.stderr_bytes), native(std::string("\nthread 'main' (ID) panicked at runner/entry/main.cpp:L:C:\n"
                                                     "argument 2 is not valid Unicode: \"bad\xef\xbf\xbd\"\n") +
                                             note));
}
#endif

// The table made at run time: parametrised rows named after their rows, fixtures set up before
// and torn down after their bodies (also a failing one), and a comparison's values.
TEST(DriverEndToEnd, MadeTestsRunWithTheirFixturesAndRows) {
  const auto out = run_fixture({"--test-threads", "1"}, {}, kDynamic);
  EXPECT_EQ(out.status.code, 101u);
  // The positions 47:63 and 27:3 are written out, not looked up as for the fixture suite, so an
  // edit that moves those checks in dynamic_suite.cpp has to be followed here. `torn down` stands
  // before the failure report: the report is expected after the fixture's teardown.
  EXPECT_EQ(normalise(out.stdout_bytes),
            native(std::string("\nrunning 6 tests\ntest adds::small ... ok\ntest adds::wrong ... FAILED\n"
                               "test adds::zero ... ok\ntest fixture_fails ... FAILED\ntest fixture_passes ... ok\n"
                               "test made_with_fixture ... ok\n\nfailures:\n\n---- adds::wrong stdout ----\n"
                               "\nthread 'adds::wrong' (ID) panicked at tests/fixtures/dynamic_suite.cpp:47:63:\n"
                               "assertion failed: sum.left + sum.right == sum.total\n  left: 4\n right: 5\n") +
                   note +
                   "\n---- fixture_fails stdout ----\nset up\ntorn down\n"
                   "\nthread 'fixture_fails' (ID) panicked at tests/fixtures/dynamic_suite.cpp:27:3:\n"
                   "assertion failed: fixture.value == 2\n  left: 1\n right: 2\n"
                   "\n\nfailures:\n    adds::wrong\n    fixture_fails\n\ntest result: FAILED. 4 passed; 2 failed; "
                   "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n"));
  EXPECT_EQ(out.stderr_bytes, "");
}

// A table made at run time with a repeated name or out of byte order is refused before
// anything runs or is listed: a failure report on standard error and status 101.
TEST(DriverEndToEnd, MadeTablesThatBreakTheRulesAreRefused) {
  // `fault` is handed to the child in DYNAMIC_TABLE to choose how its table is spoilt; `message`
  // is the report that must come of it.
  const struct {
    const char* fault;
    const char* message;
  } cases[] = {
      {"duplicate", "the test table names `made_with_fixture` twice; every test needs a name of its own\n"},
      {"unordered", "the test table is not in byte order of the names: `adds::wrong` stands before `adds::small`\n"},
  };
  for (const auto& c : cases) {
    // Listing and running must refuse the table alike, which makes four child runs in total. The
    // thread count is given in its `=` form so that either mode is a single argument.
    for (const char* mode : {"--list", "--test-threads=1"}) {
      const auto out = run_fixture({mode}, {{"DYNAMIC_TABLE", c.fault}}, kDynamic);
      EXPECT_EQ(out.status.code, 101u) << c.fault << mode;
      EXPECT_EQ(out.stdout_bytes, "") << c.fault << mode;
      EXPECT_EQ(normalise(out.stderr_bytes),
                native(std::string("\nthread 'main' (ID) panicked at runner/entry/main.cpp:L:C:\n") + c.message + note))
          << c.fault << mode;
    }
  }
}

}  // namespace
