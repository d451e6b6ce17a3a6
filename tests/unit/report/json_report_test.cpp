// The JSON event stream: escapes, the lines of runs and listings, and jq reading them back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.hpp"
#include "report_support.hpp"
#include "runner/report/json_text.hpp"
#include "runner/entry/reporters.hpp"

namespace {

using namespace report_test;
using runner::Duration;
using runner::ReportFormat;
using Kind = runner::TestOutcome::Kind;

// append_json_string adds to whatever the string already holds, so starting from an empty one
// leaves exactly the finished literal, both quotes included.
std::string json_string(std::string_view bytes) {
  std::string out;
  runner::append_json_string(out, bytes);
  return out;
}

TEST(JsonText, EscapeTable) {
  // The input is a std::string so that a lone NUL byte keeps its length; the expected text can be
  // a plain C string because the escaped form holds no NUL.
  struct Case {
    std::string input;
    const char* expected;
  };
  const Case cases[] = {
      {"\x01", R"("\u0001")"},
      {"\x1b[31m", R"("\u001b[31m")"},
      {"\x7f", R"("\u007f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\x0b\x0e\x1f", R"("\u000b\u000e\u001f")"},
      {"\t", R"("\t")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\temp\\x", R"("C:\\temp\\x")"},
      {"a/b", R"("a/b")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // no \u escape at or above 0x80
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},                        // invalid UTF-8: U+FFFD
      {"\xc3", "\"\xef\xbf\xbd\""},                                    // truncated sequence
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},   // encoded surrogate
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.input), c.expected) << c.input;
}

TEST(JsonText, LongPlainRunsBetweenEscapes) {
  const std::string plain(100'000, 'x');
  EXPECT_EQ(json_string(plain + "\n" + plain), "\"" + plain + "\\n" + plain + "\"");
}

// Plain runs are skipped a block at a time (16 or 8 bytes): a byte to escape is found at every
// offset of two blocks and a tail, and bytes just beside the escaped ranges stay as they are.
TEST(JsonText, EscapesAtEveryOffset) {
  for (const char special : {'"', '\\', '\x01', '\x1f', '\x7f', '\n', '\0'}) {
    for (std::size_t at = 0; at < 40; ++at) {
      // With 16-byte blocks, 40 bytes make two blocks and a tail of 8; with 8-byte blocks they
      // make five whole ones.
      std::string text(40, 'x');
      text[at] = special;
      const std::string escaped = json_string(std::string(1, special));
      // Dropping the outer quotes leaves the bare escape: the literal for 0x01 is 8 characters
      // long, so 6 remain.
      const std::string inner = escaped.substr(1, escaped.size() - 2);
      std::string expected = "\"";
      // The special byte replaces one of the 40, so at + (39 - at) = 39 plain characters stand
      // around the escape, none of them after it when at is 39.
      expected.append(at, 'x').append(inner).append(39 - at, 'x') += '"';
      EXPECT_EQ(json_string(text), expected);
    }
  }
  // The neighbours are exact: space is 0x20, just above the control range, ~ is 0x7E, just below
  // 0x7F, ! and # surround the quote, [ and ] surround the backslash. The two multi-byte entries
  // check that bytes from 0x80 up are not taken for control bytes.
  for (const std::string plain : {" ", "~", "!", "#", "[", "]", "\xc3\xa9", "\xef\xbf\xbd"}) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string text(40, 'x');
      // One byte is replaced by the whole sequence, so the text grows to 41 or 42 bytes for the
      // multi-byte entries, and at some offsets the sequence straddles two blocks.
      text.replace(at, 1, plain);
      EXPECT_EQ(json_string(text), "\"" + text + "\"");
    }
  }
}

std::unique_ptr<runner::Reporter> json_reporter(RecordingTerminal& term) {
  return runner::make_run_reporter(ReportFormat::json, term, {});
}

std::vector<Step> three_ok() {
  return {ok_step("message_file_body_accepted"), ok_step("positional_mangled_body_rejected"),
          ok_step("stdin_body_accepted")};
}

TEST(JsonReport, PassingRunOfThreeTests) {
  RecordingTerminal term;
  // The temporary reporter lives until the end of this full expression, so it outlasts the whole
  // run. The 1270 ms come out as 1.27 seconds.
  const auto answer = drive_run(*json_reporter(term), three_ok(), with_elapsed(std::chrono::milliseconds(1270)));
  // Two answers are kept apart: ok() tells whether the output could be written, value() whether
  // the tests passed.
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value());
  EXPECT_EQ(term.bytes,
            R"({ "type": "suite", "event": "started", "test_count": 3 }
{ "type": "test", "event": "started", "name": "message_file_body_accepted" }
{ "type": "test", "name": "message_file_body_accepted", "event": "ok" }
{ "type": "test", "event": "started", "name": "positional_mangled_body_rejected" }
{ "type": "test", "name": "positional_mangled_body_rejected", "event": "ok" }
{ "type": "test", "event": "started", "name": "stdin_body_accepted" }
{ "type": "test", "name": "stdin_body_accepted", "event": "ok" }
{ "type": "suite", "event": "ok", "passed": 3, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": 1.27 }
)");
  // One write request per line, each flushed; the terminal's colours are never touched.
  EXPECT_EQ(term.writes.size(), 8u);
  // Three tests make 8 lines: one suite start, two lines per test and one suite end. With a W and
  // an F for each, that is 16 recorded calls.
  EXPECT_EQ(term.calls, "WFWFWFWFWFWFWFWF");
}

// The result line's members by outcome: exec_time after event, stdout by the output rule, then
// message or reason.
TEST(JsonReport, ResultLineMembersByOutcome) {
  runner::TestDescriptor plain = integration_test("t");
  // The message of an ignored test travels in its descriptor, while that of a failed test travels
  // in the outcome, so the ignored case needs a descriptor of its own.
  runner::TestDescriptor with_message = ignored_step("t", "not \"now\"").desc;
  struct Case {
    const runner::TestDescriptor* desc;
    runner::TestOutcome outcome;
    std::optional<Duration> time;
    std::string captured;
    bool show_output;
    const char* expected;
  };
  // Failed and timed-out tests carry their captured output regardless of show_output, passing ones
  // only when it is set, and an empty capture drops the member altogether. Without a time there is
  // no exec_time. Durations count nanoseconds: 1'500'000 prints as 0.0015 and whole seconds print
  // without a fraction.
  const Case cases[] = {
      {&plain, outcome(Kind::ok), Duration(250'000'000), "out\n", false,
       R"({ "type": "test", "name": "t", "event": "ok", "exec_time": 0.25 })"},
      {&plain, outcome(Kind::ok), std::nullopt, "out\n", true,
       R"({ "type": "test", "name": "t", "event": "ok", "stdout": "out\n" })"},
      {&plain, outcome(Kind::ok), std::nullopt, "", true, R"({ "type": "test", "name": "t", "event": "ok" })"},
      {&plain, outcome(Kind::failed), std::chrono::seconds(2), "\nthread 't' panicked at \"x\"\n", false,
       R"({ "type": "test", "name": "t", "event": "failed", "exec_time": 2, "stdout": "\nthread 't' panicked at \"x\"\n" })"},
      {&plain, outcome(Kind::failed), std::nullopt, "", false,
       R"({ "type": "test", "name": "t", "event": "failed" })"},
      {&plain, outcome(Kind::failed_with_message, "panicked after reporting success"), Duration(1'500'000), "o",
       false,
       R"({ "type": "test", "name": "t", "event": "failed", "exec_time": 0.0015, "stdout": "o", "message": "panicked after reporting success" })"},
      {&plain, outcome(Kind::timed_out), std::chrono::seconds(1), "late\n", false,
       R"({ "type": "test", "name": "t", "event": "failed", "exec_time": 1, "stdout": "late\n", "reason": "time limit exceeded" })"},
      {&plain, outcome(Kind::ignored), std::nullopt, "", false,
       R"({ "type": "test", "name": "t", "event": "ignored" })"},
      {&with_message, outcome(Kind::ignored), std::nullopt, "", false,
       R"({ "type": "test", "name": "t", "event": "ignored", "message": "not \"now\"" })"},
  };
  for (const Case& c : cases) {
    RecordingTerminal term;
    runner::RunTally before;
    // The reporter learns whether to show passing output from the tally handed over with each
    // result.
    before.show_output = c.show_output;
    ASSERT_FALSE(json_reporter(term)->test_result(*c.desc, c.outcome, c.time, c.captured, before));
    EXPECT_EQ(term.bytes, std::string(c.expected) + "\n");
  }
}

TEST(JsonReport, SuiteAndTimeoutLines) {
  RecordingTerminal term;
  auto reporter = json_reporter(term);
  // A seed adds shuffle_seed to the first line. The count of 0 is written as given and is not
  // compared with the tally that follows.
  ASSERT_FALSE(reporter->run_start(0, 7));
  ASSERT_FALSE(reporter->timeout_warning(integration_test("slow")));
  runner::RunTally tally;
  // The total has no member of its own in the finishing line, so this 3 appears nowhere in the
  // expected text.
  tally.total = 3;
  tally.passed = 0;
  tally.failed = 1;
  tally.ignored = 2;
  tally.filtered_out = 4;
  tally.exec_time = std::chrono::seconds(0);
  const auto answer = reporter->run_finish(tally);
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer.value());
  EXPECT_EQ(term.bytes,
            R"({ "type": "suite", "event": "started", "test_count": 0, "shuffle_seed": 7 }
{ "type": "test", "event": "timeout", "name": "slow" }
{ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 2, "measured": 0, "filtered_out": 4, "exec_time": 0 }
)");
}

TEST(JsonReport, ListingLines) {
  runner::TestDescriptor windows_path = integration_test("stdin_body_accepted");
  windows_path.source_path = "suite\\tests\\new_alarm_intake.cpp";
  windows_path.start_line = 40;
  windows_path.start_col = 1;
  windows_path.end_line = 52;
  windows_path.end_col = 2;
  runner::TestDescriptor ignored = ignored_step("later", "needs a \"network\"").desc;
  RecordingTerminal term;
  auto reporter = runner::make_listing_reporter(ReportFormat::json, term);
  // The string paired with each descriptor becomes the type of its line and decides which counter
  // it raises. The ignored benchmark counts under benchmarks, total and ignored alike.
  ASSERT_FALSE(drive_listing(*reporter, {{windows_path, "test"}, {ignored, "benchmark"}}));
  EXPECT_EQ(term.bytes,
            R"({ "type": "suite", "event": "discovery" }
{ "type": "test", "event": "discovered", "name": "stdin_body_accepted", "ignore": false, "ignore_message": "", "source_path": "suite\\tests\\new_alarm_intake.cpp", "start_line": 40, "start_col": 1, "end_line": 52, "end_col": 2 }
{ "type": "benchmark", "event": "discovered", "name": "later", "ignore": true, "ignore_message": "needs a \"network\"", "source_path": "suite/tests/new_alarm_intake.cpp", "start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0 }
{ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 1, "total": 2, "ignored": 1 }
)");
  EXPECT_EQ(term.calls, "WFWFWFWF");
}

TEST(JsonReport, FirstOutputErrorIsReturned) {
  RecordingTerminal full;
  // An undisturbed run first shows how many terminal calls there are, so the loop can fail each of
  // them in turn, writes and flushes both.
  ASSERT_TRUE(drive_run(*json_reporter(full), three_ok()).ok());
  for (std::size_t k = 0; k < full.calls.size(); ++k) {
    RecordingTerminal term;
    term.fail_at_call = k;
    const auto answer = drive_run(*json_reporter(term), three_ok());
    ASSERT_FALSE(answer.ok());
    // The failing call is recorded too, so k + 1 calls mean that nothing was attempted after it.
    EXPECT_EQ(term.calls.size(), k + 1);
  }
}

// ---- read back by a real JSON parser ----

std::string every_byte() {
  std::string bytes;
  // The counter is an int because a char could not reach 256. In the rising sequence no lead byte
  // is followed by a continuation byte, so everything from 0x80 up is invalid here; the valid
  // multi-byte characters come from the text appended below.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\x80\xc3";
}

class JsonReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    jq_ = find_tool({"/usr/bin/jq", "/usr/local/bin/jq"});
    // Skipping in SetUp keeps the test body from running, so the body may dereference jq_
    // unchecked.
    if (!jq_) GTEST_SKIP() << "jq is not installed";
  }
  std::optional<std::string> jq_;
};

TEST_F(JsonReadBack, EveryLineParsesAndValuesRoundTrip) {
  const std::string nasty = every_byte();
  runner::TestDescriptor odd = integration_test("odd \"name\"\\\n\x01\xff");
  odd.ignore_message = nasty;
  odd.source_path = nasty;
  Step failing{odd, outcome(Kind::failed_with_message, nasty), Duration(8'964'118'880), nasty};
  Step timed{odd, outcome(Kind::timed_out), Duration(62'500'000), nasty};
  Step ignored = ignored_step("i", nasty);

  RecordingTerminal term;
  auto reporter = json_reporter(term);
  ASSERT_TRUE(drive_run(*reporter, {failing, timed, ignored, ok_step("ok", nasty)}, showing_output()).ok());
  // The listing goes to the same terminal as the run, so jq gets both streams as one input.
  auto listing = runner::make_listing_reporter(ReportFormat::json, term);
  ASSERT_FALSE(drive_listing(*listing, {{odd, "test"}}));

  // jq reads the stream of lines; -c prints each value back on one line.
  const platform::Output parsed = run_tool(*jq_, {"-c", "."}, term.bytes);
  ASSERT_EQ(parsed.status.code, 0u) << parsed.stderr_bytes;
  std::size_t lines = 0;
  // Line feeds inside values are escaped, so each raw one ends a record, and the count is the
  // number of objects jq must print.
  for (const char c : term.bytes) lines += c == '\n';
  std::size_t parsed_lines = 0;
  for (const char c : parsed.stdout_bytes) parsed_lines += c == '\n';
  EXPECT_EQ(parsed_lines, lines);

  // Every text value reads back as the lossy conversion of its bytes.
  const std::string text = platform::lossy_utf8(nasty);
  const std::string name_text = platform::lossy_utf8(odd.name);
  // In jq a missing member is null and fails select, so suite, start, ignored and listing lines
  // drop out. With -j nothing separates the results, hence the explicit marks. The timed-out test
  // has a reason but no message, so its part ends in an empty field.
  const platform::Output values =
      run_tool(*jq_, {"-j", R"(select(.stdout) | .name, "|", .stdout, "|", (.message // ""), "#")"}, term.bytes);
  ASSERT_EQ(values.status.code, 0u) << values.stderr_bytes;
  EXPECT_EQ(values.stdout_bytes, name_text + "|" + text + "|" + text + "#" +  //
                                     name_text + "|" + text + "|#" +          //
                                     "ok|" + text + "|#");
  const platform::Output listed =
      run_tool(*jq_, {"-j", R"(select(.event == "discovered") | .ignore_message, .source_path)"}, term.bytes);
  EXPECT_EQ(listed.stdout_bytes, text + text);
}

}  // namespace
