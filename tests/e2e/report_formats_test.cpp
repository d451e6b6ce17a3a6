// The report formats end to end: the built intake suite run as a child process in every format
// and run shape, its output compared byte for byte once times and thread ids are normalised,
// JSON lines read back by jq and JUnit documents by xmllint.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "normalise.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "source_position.hpp"

namespace {

const std::string kSuite = E2E_SUITE;
const std::string kFakeZarn = E2E_FAKE_ZARN;

// One start of the suite. `env` is added to the variable that `run_suite` sets itself, and an
// empty `env` leaves the suite with the `zarn` it finds by its own means.
struct SuiteRun {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

// Starts the suite and hands back its status and streams. If it cannot be run, the calling test is
// marked as failed and receives an empty Output, so later comparisons in that test may fail too.
platform::Output run_suite(const SuiteRun& run) {
  platform::Command cmd(kSuite);
  cmd.args(run.args);
  // A clean, deterministic setting: unstable options allowed, no colour decision from the
  // caller's terminal (standard output is a pipe here).
  cmd.env("INTAKE_UNSTABLE_OPTIONS", "1");
  for (const auto& [name, value] : run.env) cmd.env(name, value);
  auto result = cmd.run();
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().debug());
  if (!result) return {};
  return std::move(result).value();
}

// Times and thread ids are the only fields that vary between runs. A time of exactly 0 is what
// an untimed test shows, so it stays.
using test_support::normalise;

// A Windows build under wine sees the host's programs as files but cannot start them.
std::optional<std::string> find_tool(std::initializer_list<const char*> candidates) {
  // An empty answer makes the callers skip their check, so on a machine without the tool the exact
  // text comparisons remain but the parsing by an independent program does not take place.
  if (!HOST_TOOLS) return std::nullopt;
  for (const char* path : candidates) {
    if (platform::is_regular_file(path)) return std::string(path);
  }
  return std::nullopt;
}

// Feeds `input` to a helper program. Unlike `run_suite` it does not mark the test as failed when
// the program cannot be run: it answers with status 999 and the error as standard error, and the
// caller's check on the status then fails with that text in its message.
platform::Output tool(const std::string& program, std::vector<std::string> args, std::string input) {
  auto result = platform::Command(program).args(std::move(args)).stdin_bytes(std::move(input)).run();
  if (!result) {
    platform::Output failed;
    failed.status = platform::ExitStatus{999};
    failed.stderr_bytes = result.error().debug();
    return failed;
  }
  return std::move(result).value();
}

// Every line parses as JSON; answers the count of lines.
void expect_json_lines(const std::string& stream) {
  auto jq = find_tool({"/usr/bin/jq", "/usr/local/bin/jq"});
  if (!jq) return;
  // With `-c` jq prints each value on one line. Equal numbers of newlines on both sides therefore
  // catch a value spread over several lines, or a blank line, which parsing alone would let
  // through.
  const platform::Output out = tool(*jq, {"-c", "."}, stream);
  EXPECT_EQ(out.status.code, 0u) << out.stderr_bytes << stream;
  EXPECT_EQ(std::count(out.stdout_bytes.begin(), out.stdout_bytes.end(), '\n'),
            std::count(stream.begin(), stream.end(), '\n'));
}

void expect_valid_junit(const std::string& document) {
  auto xmllint = find_tool({"/usr/bin/xmllint", "/usr/local/bin/xmllint"});
  if (!xmllint) return;
  // `--noout` keeps the document from being printed back, and the final `-` makes xmllint read it
  // from standard input.
  const platform::Output valid = tool(*xmllint, {"--noout", "--schema", E2E_JUNIT_SCHEMA, "-"}, document);
  EXPECT_EQ(valid.status.code, 0u) << valid.stderr_bytes << document;
  // The schema cannot relate the counts to the elements, so this does: an ignored test is counted
  // in `skipped` but has no testcase element. A run with three ignored tests gives 0 + 3 = 3, a
  // run with three passing ones 3 + 0 = 3.
  const platform::Output counted = tool(
      *xmllint, {"--xpath", "string(count(//testcase) + //testsuite/@skipped = //testsuite/@tests)", "-"}, document);
  EXPECT_EQ(counted.stdout_bytes, "true\n");
}

// With one thread the tests run in the order of the table, which the line-by-line comparisons
// below depend on.
const std::vector<std::string> kOneThread = {"--test-threads", "1"};

// Takes `base` by value, so the shared constants stay as they are and the extra arguments go onto
// a copy. `join` does the same for a second vector.
std::vector<std::string> with(std::vector<std::string> base, std::initializer_list<std::string> more) {
  base.insert(base.end(), more);
  return base;
}

// One row of a comparison. `stdout_text` must already have its times and thread ids in normalised
// form, since `check` normalises just the child's side.
struct Expected {
  const char* label;
  SuiteRun run;
  std::uint32_t status;
  std::string stdout_text;  // normalised
};

// Runs one row, compares status and text, and then chooses further checks from the arguments.
// Those work on the raw bytes, because the normalised text has placeholders such as T where JSON
// needs a number. Standard error is not compared; it is shown when the status is wrong.
void check(const Expected& e) {
  SCOPED_TRACE(e.label);
  const platform::Output out = run_suite(e.run);
  EXPECT_EQ(out.status.code, e.status) << out.stderr_bytes;
  EXPECT_EQ(normalise(out.stdout_bytes), e.stdout_text);
  const auto& args = e.run.args;
  // The format is recognised as an argument of its own, so it has to be given as `--format`,
  // `json` in two pieces; `--format=json` would run without the parser check. The same goes for
  // junit below.
  if (std::find(args.begin(), args.end(), "json") != args.end()) expect_json_lines(out.stdout_bytes);
  // A listing under `--format junit` is plain text, not XML, and must not reach the schema check.
  if (std::find(args.begin(), args.end(), "junit") != args.end() &&
      std::find(args.begin(), args.end(), "--list") == args.end()) {
    expect_valid_junit(out.stdout_bytes);
  }
}

const std::vector<std::string> kJson = {"-Z", "unstable-options", "--format", "json"};
const std::vector<std::string> kJunit = {"-Z", "unstable-options", "--format", "junit"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReportFormats, PassingRunInEveryFormat) {
  const std::string summary =
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  check({"pretty", {kOneThread, {}}, 0,
         "\nrunning 3 tests\n"
         "test message_file_body_accepted ... ok\n"
         "test positional_mangled_body_rejected ... ok\n"
         "test stdin_body_accepted ... ok\n" +
             summary});
  check({"terse", {with(kOneThread, {"-q"}), {}}, 0, "\nrunning 3 tests\n..." + summary});
  // The events carry no `exec_time` for a single test, since no time was asked for; the suite's
  // closing event has one in either case, normalised to T.
  check({"json", {join(kOneThread, kJson), {}}, 0,
         R"({ "type": "suite", "event": "started", "test_count": 3 }
{ "type": "test", "event": "started", "name": "message_file_body_accepted" }
{ "type": "test", "name": "message_file_body_accepted", "event": "ok" }
{ "type": "test", "event": "started", "name": "positional_mangled_body_rejected" }
{ "type": "test", "name": "positional_mangled_body_rejected", "event": "ok" }
{ "type": "test", "event": "started", "name": "stdin_body_accepted" }
{ "type": "test", "name": "stdin_body_accepted", "event": "ok" }
{ "type": "suite", "event": "ok", "passed": 3, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": T }
)"});
  // `time="0"` is the value of an untimed test, which `normalise` leaves alone; a measured time
  // would read `time="T"`.
  check({"junit", {join(kOneThread, kJunit), {}}, 0,
         R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="0" >)"
         R"(<testcase classname="integration" name="message_file_body_accepted" time="0"/>)"
         R"(<testcase classname="integration" name="positional_mangled_body_rejected" time="0"/>)"
         R"(<testcase classname="integration" name="stdin_body_accepted" time="0"/>)"
         "<system-out/><system-err/></testsuite></testsuites>\n"});
}

// A failing case whose captured output holds markup, control bytes and invalid UTF-8: the
// fake zarn exits 1 and writes them to its standard error, which the failure message quotes.
SuiteRun failing_stdin_case(std::vector<std::string> args) {
  // The filter `stdin` picks one of the three tests, hence the 2 filtered out in the expected
  // summaries. The fixed arguments go in front, so the caller's format options follow them.
  args.insert(args.begin(), {"--test-threads", "1", "stdin"});
  return {args,
          {{"INTAKE_BIN_EXE_zarn", kFakeZarn},
           {"FAKE_ZARN_EXIT", "1"},
           {"FAKE_ZARN_STDERR", R"(q"]]><?x\x01\x1b\x7f\xff\xc3\xa9\x0d\n)"}}};
}

// The suite file as reports name it, with the platform's separator (tests\new_alarm_intake.cpp
// on Windows); a JSON string doubles that backslash. The position of the failing check is found
// in the file as it is now.
const std::string kFailureHead =
    "thread 'stdin_body_accepted' (ID) panicked at " + platform::join_path("tests", "new_alarm_intake.cpp") + ":" +
    test_support::line_column(E2E_SUITE_SOURCE, "INTAKE_TEST(stdin_body_accepted,", "INTAKE_CHECK(out.status.success()") +
    ":";
// Inserting a backslash moves the one just found to `at + 1`, so the search goes on at `at + 2`; a
// smaller step would find it again and never end. In `a\b` the match at 1 gives `a\\b` and the
// search resumes at 3. Text without backslashes comes back unchanged.
std::string json_backslashes(std::string text) {
  for (std::size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2) text.insert(at, 1, '\\');
  return text;
}
// Stops before the first control byte, because from there on the formats write the output
// differently. The console texts use it as it is; the JSON and JUnit texts spell the message out
// again with their own escapes.
const std::string kFailureMessage = "expected success; status=ExitStatus(ExitStatus(1)) stdout= stderr=q\"]]><?x";
const std::string kBacktraceNote =
    "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace";

// The same failure in four formats, each with its own way of keeping the output from breaking the
// report. In the JUnit text, newlines stand outside the CDATA sections as `&#xA;`, and `]]>` is
// cut after its two brackets so that it cannot close the section early; `<?` is split between two
// sections as well.
TEST(ReportFormats, FailingRunWithHostileOutput) {
  // The console shows the output as text: U+FFFD for the invalid byte, control bytes as they are.
  const std::string console_block = "\n" + kFailureHead + "\n" + kFailureMessage +
                                    "\x01\x1b\x7f\xef\xbf\xbd\xc3\xa9\r\n\n" + kBacktraceNote + "\n";
  // Shared by the pretty and terse rows, which differ just in how they announce the result. The
  // report appears under the name of the test, and the name is then repeated in the closing list.
  const std::string sections =
      "\nfailures:\n\n---- stdin_body_accepted stdout ----\n" + console_block +
      "\n\nfailures:\n    stdin_body_accepted\n"
      "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 2 filtered out; finished in N.NNs\n\n";
  check({"pretty", failing_stdin_case({}), 101,
         "\nrunning 1 test\ntest stdin_body_accepted ... FAILED\n" + sections});
  check({"terse", failing_stdin_case({"-q"}), 101, "\nrunning 1 test\nstdin_body_accepted --- FAILED\n" + sections});
  check({"json", failing_stdin_case(kJson), 101,
         R"({ "type": "suite", "event": "started", "test_count": 1 }
{ "type": "test", "event": "started", "name": "stdin_body_accepted" }
{ "type": "test", "name": "stdin_body_accepted", "event": "failed", "stdout": "\n)" +
             json_backslashes(kFailureHead) + R"(\n)" + R"(expected success; status=ExitStatus(ExitStatus(1)) stdout= stderr=q\"]]><?x)" +
             "\\u0001\\u001b\\u007f\xef\xbf\xbd\xc3\xa9\\r\\n\\n" + kBacktraceNote + R"(\n" }
{ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 0, "measured": 0, "filtered_out": 2, "exec_time": T }
)"});
  // XML has no place for 0x01 and 0x1B: they read as U+FFFD; 0x7F and the carriage return stay.
  check({"junit", failing_stdin_case(kJunit), 101,
         R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="1" tests="1" skipped="0" >)"
         R"(<testcase classname="integration" name="stdin_body_accepted" time="0"><failure type="assert"/>)"
         "<system-out><![CDATA[]]>&#xA;<![CDATA[" + kFailureHead + "]]>&#xA;<![CDATA[" +
             R"(expected success; status=ExitStatus(ExitStatus(1)) stdout= stderr=q"]]]]><![CDATA[><]]><![CDATA[?x)" +
             "\xef\xbf\xbd\xef\xbf\xbd\x7f\xef\xbf\xbd\xc3\xa9\r]]>&#xA;&#xA;<![CDATA[" + kBacktraceNote +
             "]]>&#xA;<![CDATA[]]></system-out></testcase>"
             "<system-out/><system-err/></testsuite></testsuites>\n"});
}

// The start of a pretty run in which the three tests pass, up to the result lines; the caller adds
// what follows.
const std::string kPrettyThree =
    "\nrunning 3 tests\n"
    "test message_file_body_accepted ... ok\n"
    "test positional_mangled_body_rejected ... ok\n"
    "test stdin_body_accepted ... ok\n";

TEST(ReportFormats, ShowOutputListsTheSuccesses) {
  // The heading appears twice because the first section is for captured output and the second for
  // names. These tests wrote nothing, so the first one is empty.
  const std::string tail =
      "\nsuccesses:\n\nsuccesses:\n"
      "    message_file_body_accepted\n    positional_mangled_body_rejected\n    stdin_body_accepted\n"
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  // The terse row expects the same tail: `-q` shortens the result lines to dots but not the
  // sections after them.
  check({"pretty", {with(kOneThread, {"--show-output"}), {}}, 0, kPrettyThree + tail});
  check({"terse", {with(kOneThread, {"--show-output", "-q"}), {}}, 0, "\nrunning 3 tests\n..." + tail});
}

TEST(ReportFormats, EnsureTimeFailsTestsOverTheCriticalTime) {
  // A limit of zero puts each of the three tests over its time, however fast it was, so the
  // outcome does not depend on the speed of the machine.
  const std::vector<std::pair<std::string, std::string>> zero = {{"INTAKE_TEST_TIME_INTEGRATION", "0,0"}};
  // Already holds `-Z unstable-options`, which is why the JSON and JUnit rows add just `--format`
  // and its value instead of joining `kJson` or `kJunit`.
  const std::vector<std::string> ensure = join(kOneThread, {"-Z", "unstable-options", "--ensure-time"});
  const std::string summary =
      "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  // The tests themselves pass; the time alone turns them into failures and the status into 101.
  // They have a section of their own, with the reason in its heading.
  check({"pretty", {ensure, zero}, 101,
         "\nrunning 3 tests\n"
         "test message_file_body_accepted ... FAILED (time limit exceeded) <N.NNNs>\n"
         "test positional_mangled_body_rejected ... FAILED (time limit exceeded) <N.NNNs>\n"
         "test stdin_body_accepted ... FAILED (time limit exceeded) <N.NNNs>\n"
         "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n"
         "    message_file_body_accepted\n    positional_mangled_body_rejected\n    stdin_body_accepted\n" +
             summary});
  // Terse output names neither the reason nor the times. Its failures section has both headings
  // but no names beneath them, unlike the pretty one.
  check({"terse", {with(ensure, {"-q"}), zero}, 101,
         "\nrunning 3 tests\n"
         "message_file_body_accepted --- FAILED\n"
         "positional_mangled_body_rejected --- FAILED\n"
         "stdin_body_accepted --- FAILED\n"
         "\nfailures:\n\nfailures:\n" +
             summary});
  // Here the single tests do have an `exec_time`, because the option measures them, and the
  // `reason` tells the failure apart from that of a check.
  check({"json", {join(ensure, {"--format", "json"}), zero}, 101,
         R"({ "type": "suite", "event": "started", "test_count": 3 }
{ "type": "test", "event": "started", "name": "message_file_body_accepted" }
{ "type": "test", "name": "message_file_body_accepted", "event": "failed", "exec_time": T, "reason": "time limit exceeded" }
{ "type": "test", "event": "started", "name": "positional_mangled_body_rejected" }
{ "type": "test", "name": "positional_mangled_body_rejected", "event": "failed", "exec_time": T, "reason": "time limit exceeded" }
{ "type": "test", "event": "started", "name": "stdin_body_accepted" }
{ "type": "test", "name": "stdin_body_accepted", "event": "failed", "exec_time": T, "reason": "time limit exceeded" }
{ "type": "suite", "event": "failed", "passed": 0, "failed": 3, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": T }
)"});
  // A test over its time is a failure of type `timeout`, where a failed check has type `assert`,
  // and the measured time takes the place of the 0.
  check({"junit", {join(ensure, {"--format", "junit"}), zero}, 101,
         R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="3" tests="3" skipped="0" >)"
         R"(<testcase classname="integration" name="message_file_body_accepted" time="T"><failure type="timeout"/></testcase>)"
         R"(<testcase classname="integration" name="positional_mangled_body_rejected" time="T"><failure type="timeout"/></testcase>)"
         R"(<testcase classname="integration" name="stdin_body_accepted" time="T"><failure type="timeout"/></testcase>)"
         "<system-out/><system-err/></testsuite></testsuites>\n"});
}

TEST(ReportFormats, ReportTimeShowsTimesInPrettyAndTheLogFileButNotInTerse) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string log = platform::join_path(dir.value().path(), "run.log");
  // Both runs below use this one log path, so the log has to be read after the first run and
  // before the second.
  const std::vector<std::string> timed = join(kOneThread, {"-Z", "unstable-options", "--report-time", "--logfile", log});
  const std::string summary =
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  const std::string log_lines =
      "ok message_file_body_accepted <N.NNNs>\n"
      "ok positional_mangled_body_rejected <N.NNNs>\n"
      "ok stdin_body_accepted <N.NNNs>\n";

  // The terse output must stay free of times while the log of the same run has them.
  check({"terse", {with(timed, {"-q"}), {}}, 0, "\nrunning 3 tests\n..." + summary});
  auto written = platform::read_file(log);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(normalise(written.value()), log_lines);

  check({"pretty", {timed, {}}, 0,
         "\nrunning 3 tests\n"
         "test message_file_body_accepted ... ok <N.NNNs>\n"
         "test positional_mangled_body_rejected ... ok <N.NNNs>\n"
         "test stdin_body_accepted ... ok <N.NNNs>\n" +
             summary});
  // The same three lines again, not six: the second run must have replaced the log of the first.
  written = platform::read_file(log);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(normalise(written.value()), log_lines);
}

TEST(ReportFormats, BenchWithoutTestIgnoresEveryTest) {
  const std::string summary =
      "\ntest result: ok. 0 passed; 0 failed; 3 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  // With `--bench` alone the three tests are reported as ignored, and a run in which nothing ran
  // still counts as a success.
  check({"pretty", {with(kOneThread, {"--bench"}), {}}, 0,
         "\nrunning 3 tests\n"
         "test message_file_body_accepted ... ignored\n"
         "test positional_mangled_body_rejected ... ignored\n"
         "test stdin_body_accepted ... ignored\n" +
             summary});
  check({"terse", {with(kOneThread, {"--bench", "-q"}), {}}, 0, "\nrunning 3 tests\niii" + summary});
  // An ignored test gets a started event too, so there are two lines for each name as in a real
  // run.
  check({"json", {join(with(kOneThread, {"--bench"}), kJson), {}}, 0,
         R"({ "type": "suite", "event": "started", "test_count": 3 }
{ "type": "test", "event": "started", "name": "message_file_body_accepted" }
{ "type": "test", "name": "message_file_body_accepted", "event": "ignored" }
{ "type": "test", "event": "started", "name": "positional_mangled_body_rejected" }
{ "type": "test", "name": "positional_mangled_body_rejected", "event": "ignored" }
{ "type": "test", "event": "started", "name": "stdin_body_accepted" }
{ "type": "test", "name": "stdin_body_accepted", "event": "ignored" }
{ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 3, "measured": 0, "filtered_out": 0, "exec_time": T }
)"});
  // The ignored tests show in the `skipped` attribute alone, without testcase elements. This is
  // the case that the sum in `expect_valid_junit` allows for: 0 + 3 = 3.
  check({"junit", {join(with(kOneThread, {"--bench"}), kJunit), {}}, 0,
         R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="3" >)"
         "<system-out/><system-err/></testsuite></testsuites>\n"});
}

TEST(ReportFormats, FilterSelectingNothing) {
  const std::string summary =
      "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out; finished in N.NNs\n\n";
  // A filter that matches nothing is not an error: the status is 0 and the three tests count as
  // filtered out. No thread count is given, since there is no order to fix.
  check({"pretty", {{"no_such_test"}, {}}, 0, "\nrunning 0 tests\n" + summary});
  check({"terse", {{"no_such_test", "-q"}, {}}, 0, "\nrunning 0 tests\n" + summary});
  check({"json", {join({"no_such_test"}, kJson), {}}, 0,
         R"({ "type": "suite", "event": "started", "test_count": 0 }
{ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 3, "exec_time": T }
)"});
  // A suite without testcase elements still has to satisfy the schema, and the counts agree as 0 +
  // 0 = 0.
  check({"junit", {join({"no_such_test"}, kJunit), {}}, 0,
         R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="0" skipped="0" >)"
         "<system-out/><system-err/></testsuite></testsuites>\n"});
}

TEST(ReportFormats, ListingInEveryFormat) {
  const std::string entries =
      "message_file_body_accepted: test\n"
      "positional_mangled_body_rejected: test\n"
      "stdin_body_accepted: test\n";
  check({"pretty", {{"--list"}, {}}, 0, entries + "\n3 tests, 0 benchmarks\n"});
  // The JUnit format has no listing of its own, so the text is the same as for pretty.
  check({"junit", {join({"--list"}, kJunit), {}}, 0, entries + "\n3 tests, 0 benchmarks\n"});
  check({"terse", {{"--list", "-q"}, {}}, 0, entries});
  // Without entries the blank line before the totals is gone as well; it belongs to the list, not
  // to the totals.
  check({"nothing", {{"--list", "no_such_test"}, {}}, 0, "0 tests, 0 benchmarks\n"});
  // Run without `check` because the whole text is not compared here: the lines must parse, there
  // must be five for the three tests, and the first is fixed.
  const platform::Output json = run_suite({join({"--list"}, kJson), {}});
  EXPECT_EQ(json.status.code, 0u);
  expect_json_lines(json.stdout_bytes);
  EXPECT_EQ(std::count(json.stdout_bytes.begin(), json.stdout_bytes.end(), '\n'), 5);
  // 42 is the length of the first line with its newline; change the two together.
  EXPECT_EQ(json.stdout_bytes.substr(0, 42), "{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
}

// With several threads the order varies; every line still parses and the document validates.
TEST(ReportFormats, SeveralThreads) {
  const SuiteRun fail = {{"--test-threads", "3"}, {{"INTAKE_BIN_EXE_zarn", kFakeZarn}, {"FAKE_ZARN_EXIT", "1"}}};
  SuiteRun json = fail;
  json.args = join(json.args, kJson);
  const platform::Output lines = run_suite(json);
  EXPECT_EQ(lines.status.code, 101u);
  expect_json_lines(lines.stdout_bytes);
  // One started event for the suite, two events for each of the three tests and one closing event:
  // 1 + 3 * 2 + 1 = 8. The count holds in whatever order the tests end.
  EXPECT_EQ(std::count(lines.stdout_bytes.begin(), lines.stdout_bytes.end(), '\n'), 8);
  SuiteRun junit = fail;
  junit.args = join(junit.args, kJunit);
  const platform::Output document = run_suite(junit);
  EXPECT_EQ(document.status.code, 101u);
  expect_valid_junit(document.stdout_bytes);
}

}  // namespace
