// The runner's entry as Windows starts it: arguments come from the wide command line, the
// failure report names the system's id of the main thread, and the standard streams carry the
// bytes unchanged (the C runtime's text mode would add carriage returns).
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "raw_spawn.hpp"

namespace {

const std::wstring suite = wintest::wide(INTAKE_SUITE_EXE);
const std::wstring fixture = wintest::wide(INTAKE_FIXTURE_EXE);

constexpr const char* note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

std::string without_position(const std::string& text) {
  static const std::regex position(R"((\.cpp):[0-9]+:[0-9]+:)");
  return std::regex_replace(text, position, "$1:L:C:");
}

TEST(WindowsEntry, ArgumentThatIsNotUtf16StopsTheProcessWith101) {
  // An unpaired surrogate can only come from the wide command line: no UTF-8 text holds one.
  const std::wstring line = L"new_alarm_intake.exe --list a\xD800" L"b";
  const wintest::RawRun run = wintest::spawn_raw(suite, line);
  EXPECT_EQ(run.exit_code, 101u);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(without_position(run.err),
            "\nthread 'main' (" + std::to_string(run.main_thread_id) +
                ") panicked at runner/entry/main.cpp:L:C:\nargument 2 is not valid Unicode: \"a\xEF\xBF\xBD" "b\"\n" +
                note);
}

TEST(WindowsEntry, ArgumentsBeyondTheBasicPlaneArriveWhole) {
  // A filter with a surrogate pair matches nothing, so the listing is empty; an argument
  // broken in the conversion would be an error instead.
  const wintest::RawRun run = wintest::spawn_raw(suite, L"new_alarm_intake.exe --list \"x \xD834\xDD1E y\"");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out, "0 tests, 0 benchmarks\n");
  EXPECT_EQ(run.err, "");
}

TEST(WindowsEntry, JsonListingNamesTheSourceWithItsBackslashEscaped) {
  SetEnvironmentVariableW(L"INTAKE_UNSTABLE_OPTIONS", L"1");
  const wintest::RawRun run =
      wintest::spawn_raw(suite, L"new_alarm_intake.exe -Z unstable-options --format json --list");
  SetEnvironmentVariableW(L"INTAKE_UNSTABLE_OPTIONS", nullptr);
  const std::string path = R"("source_path": "tests\\new_alarm_intake.cpp")";
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out,
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            R"({ "type": "test", "event": "discovered", "name": "message_file_body_accepted", "ignore": false, )"
            R"("ignore_message": "", )" + path + R"(, "start_line": 67, "start_col": 13, "end_line": 67, "end_col": 39 })"
            "\n"
            R"({ "type": "test", "event": "discovered", "name": "positional_mangled_body_rejected", "ignore": false, )"
            R"("ignore_message": "", )" + path + R"(, "start_line": 98, "start_col": 13, "end_line": 98, "end_col": 45 })"
            "\n"
            R"({ "type": "test", "event": "discovered", "name": "stdin_body_accepted", "ignore": false, )"
            R"("ignore_message": "", )" + path + R"(, "start_line": 42, "start_col": 13, "end_line": 42, "end_col": 32 })"
            "\n"
            R"({ "type": "suite", "event": "completed", "tests": 3, "benchmarks": 0, "total": 3, "ignored": 0 })"
            "\n");
  EXPECT_EQ(run.err, "");
}

TEST(WindowsEntry, UncapturedOutputKeepsItsLineFeeds) {
  // With --nocapture the test's own lines go through the C runtime's streams.
  const wintest::RawRun run = wintest::spawn_raw(
      fixture, L"fixture_suite.exe --nocapture --test-threads 1 --exact passing_with_output");
  static const std::regex duration("finished in [0-9]+\\.[0-9]{2}s");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(std::regex_replace(run.out, duration, "finished in N.NNs"),
            "\nrunning 1 test\ntest passing_with_output ... stdout line of a passing test\nok\n\n"
            "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; finished in N.NNs\n\n");
  EXPECT_EQ(run.err, "stderr line of a passing test\n");
}

}  // namespace
