// The runner's entry as Windows starts it: arguments come from the wide command line, the
// failure report names the system's id of the main thread, and the standard streams carry the
// bytes unchanged (the C runtime's text mode would add carriage returns).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "normalise.hpp"
#include "raw_spawn.hpp"
#include "source_position.hpp"
#include "test_env.hpp"

namespace {

const std::wstring suite = wintest::wide(INTAKE_SUITE_EXE);
const std::wstring fixture = wintest::wide(INTAKE_FIXTURE_EXE);

constexpr const char* note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

// The runner's own positions vary; the thread id is checked.
std::string without_position(const std::string& text) {
  return test_support::normalise(text, {.thread_ids = false});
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

// The span a case's name takes in its definition, as the listing gives it: found in the suite
// file as it is now.
std::string span_of(const std::string& name) {
  const auto at = test_support::find_in_source(INTAKE_SUITE_SOURCE, "", "INTAKE_TEST(" + name + ",");
  if (!at) return "(no definition of " + name + " in " INTAKE_SUITE_SOURCE ")";
  const std::string line = std::to_string(at->line);
  const std::uint64_t start = at->column + 12;  // the name, after "INTAKE_TEST("
  return R"(, "start_line": )" + line + R"(, "start_col": )" + std::to_string(start) + R"(, "end_line": )" + line +
         R"(, "end_col": )" + std::to_string(start + name.size());
}

TEST(WindowsEntry, JsonListingNamesTheSourceWithItsBackslashEscaped) {
  test_support::EnvGuard env;
  env.set("INTAKE_UNSTABLE_OPTIONS", "1");
  const wintest::RawRun run =
      wintest::spawn_raw(suite, L"new_alarm_intake.exe -Z unstable-options --format json --list");
  const std::string path = R"("source_path": "tests\\new_alarm_intake.cpp")";
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out,
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            R"({ "type": "test", "event": "discovered", "name": "message_file_body_accepted", "ignore": false, )"
            R"("ignore_message": "", )" + path + span_of("message_file_body_accepted") + " }"
            "\n"
            R"({ "type": "test", "event": "discovered", "name": "positional_mangled_body_rejected", "ignore": false, )"
            R"("ignore_message": "", )" + path + span_of("positional_mangled_body_rejected") + " }"
            "\n"
            R"({ "type": "test", "event": "discovered", "name": "stdin_body_accepted", "ignore": false, )"
            R"("ignore_message": "", )" + path + span_of("stdin_body_accepted") + " }"
            "\n"
            R"({ "type": "suite", "event": "completed", "tests": 3, "benchmarks": 0, "total": 3, "ignored": 0 })"
            "\n");
  EXPECT_EQ(run.err, "");
}

TEST(WindowsEntry, UncapturedOutputKeepsItsLineFeeds) {
  // With --nocapture the test's own lines go through the C runtime's streams.
  const wintest::RawRun run = wintest::spawn_raw(
      fixture, L"fixture_suite.exe --nocapture --test-threads 1 --exact passing_with_output");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(test_support::normalise(run.out),
            "\nrunning 1 test\ntest passing_with_output ... stdout line of a passing test\nok\n\n"
            "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; finished in N.NNs\n\n");
  EXPECT_EQ(run.err, "stderr line of a passing test\n");
}

}  // namespace
