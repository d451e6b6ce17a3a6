// Suites of several files as they run: every declared test of every file runs with no table,
// each check writes its failure whole into its test's section (non-fatal ones one after another,
// threads' into the test that owns them), and a name declared in two files is refused.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "normalise.hpp"
#include "platform/process.hpp"
#include "source_position.hpp"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

platform::Output run(const std::string& program, const std::vector<std::string>& args) {
  platform::Command cmd(program);
  cmd.args(args);
  cmd.env("INTAKE_BACKTRACE", "0");
  auto result = cmd.run();
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().debug());
  if (!result) return {};
  return std::move(result).value();
}

std::string native(const std::string& text) { return test_support::with_native_separators(text); }

constexpr std::string_view note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

// Where a check stands in a file of the check suite: the first `text` after `after`.
std::string at(const std::string& file, std::string_view after, std::string_view text) {
  return "tests/unit/api/check_suite/" + file + ":" +
         test_support::line_column(std::string(API_CHECK_SOURCES) + "/" + file, after, text);
}

std::string report(const std::string& thread, const std::string& where, const std::string& message) {
  return "\nthread '" + thread + "' (ID) panicked at " + where + ":\n" + message + "\n";
}

std::string compared(const std::string& name, const std::string& left, const std::string& op,
                     const std::string& right) {
  return "assertion failed: " + name + " " + op + " " + right + "\n  left: " + left + "\n right: " + right;
}

TEST(SuiteOfFiles, EveryCheckWritesItsFailureIntoItsTestsSection) {
  const auto out = run(API_CHECK_SUITE, {"--test-threads", "1"});
  EXPECT_EQ(out.status.code, 101u);
  const std::string checks = "checks.cpp";
  const std::string threads = "threads.cpp";
  const auto in_test = [](std::string_view name) { return "INTAKE_TEST(" + std::string(name) + ")"; };
  std::string expected =
      "\nrunning 17 tests\n"
      "test c_strings ... FAILED\n"
      "test default_is_empty::int ... ok\n"
      "test default_is_empty::std::string ... ok\n"
      "test default_is_empty::std::vector<int> ... ok\n"
      "test expect_then_check ... FAILED\n"
      "test expects_go_on ... FAILED\n"
      "test near_values ... FAILED\n"
      "test plain_thread_check ... FAILED\n"
      "test spawned_thread_check ... FAILED\n"
      "test spawned_thread_expect ... FAILED\n"
      "test squared::one ... ok\n"
      "test squared::three ... FAILED\n"
      "test tables_are_each_files_own ... ok\n"
      "test throws_any_keeps_inner_failure ... FAILED\n"
      "test throws_keeps_inner_failure ... FAILED\n"
      "test together_first ... ignored\n"
      "test together_second ... ignored\n"
      "\nfailures:\n\n";
  // Character pointers compare as text; a null one prints as null and equals only null.
  expected += "---- c_strings stdout ----\n" +
              report("c_strings", at(checks, in_test("c_strings"), "INTAKE_EXPECT_EQ(same, \"other\")"),
                     "assertion failed: same == \"other\"\n  left: \"text\"\n right: \"other\"") +
              std::string(note) +
              report("c_strings", at(checks, in_test("c_strings"), "INTAKE_EXPECT_EQ(null_text, \"text\")"),
                     "assertion failed: null_text == \"text\"\n  left: null\n right: \"text\"") +
              report("c_strings", at(checks, in_test("c_strings"), "INTAKE_EXPECT_NE(null_text, nullptr)"),
                     "assertion failed: null_text != nullptr\n  left: null\n right: nullptr") +
              report("c_strings", at(checks, in_test("c_strings"), "INTAKE_CHECK_EQ(static_cast"),
                     "addresses differ\n  left: ADDRESS\n right: ADDRESS");
  // A fatal check after a non-fatal one: both, in order, and nothing after.
  expected += "\n---- expect_then_check stdout ----\n" +
              report("expect_then_check", at(checks, in_test("expect_then_check"), "INTAKE_EXPECT_EQ(1, 2)"),
                     compared("1", "1", "==", "2")) +
              report("expect_then_check", at(checks, in_test("expect_then_check"), "INTAKE_CHECK_EQ(3, 4)"),
                     compared("3", "3", "==", "4"));
  // Every non-fatal failure, in order, then the rest of the test.
  expected += "\n---- expects_go_on stdout ----\n" +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT(1 + 1 == 3)"),
                     "assertion failed: 1 + 1 == 3") +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT_EQ(2, 3"),
                     "two is not three\n  left: 2\n right: 3") +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT_NE(4, 4)"),
                     compared("4", "4", "!=", "4")) +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT_LT(5, 5)"),
                     compared("5", "5", "<", "5")) +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT_LE(6, 5)"),
                     compared("6", "6", "<=", "5")) +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT_GT(5, 6)"),
                     compared("5", "5", ">", "6")) +
              report("expects_go_on", at(checks, in_test("expects_go_on"), "INTAKE_EXPECT_GE(5, 6)"),
                     compared("5", "5", ">=", "6")) +
              "still running\n";
  // Closeness: both values and the difference, as the shortest text that reads back.
  expected += "\n---- near_values stdout ----\n" +
              report("near_values", at(checks, in_test("near_values"), "INTAKE_EXPECT_NEAR(x, 1.0, 0.1)"),
                     "assertion failed: x is within 0.1 of 1.0\n  left: 1.25\n right: 1\n"
                     "  difference: 0.25, more than 0.1") +
              report("near_values", at(checks, in_test("near_values"), "INTAKE_CHECK_NEAR(10, 13, 2)"),
                     "assertion failed: 10 is within 2 of 13\n  left: 10\n right: 13\n  difference: 3, more than 2");
  // A plain thread while its test is the only one running: that test's, and a fatal check there
  // lets the thread go on.
  expected += "\n---- plain_thread_check stdout ----\n" +
              report("<unnamed>", at(threads, in_test("plain_thread_check"), "INTAKE_CHECK_EQ(3, 4)"),
                     compared("3", "3", "==", "4")) +
              report("<unnamed>", at(threads, in_test("plain_thread_check"), "INTAKE_EXPECT_EQ(5, 6)"),
                     compared("5", "5", "==", "6"));
  expected += "\n---- spawned_thread_check stdout ----\nin the spawned thread\n" +
              report("<unnamed>", at(threads, in_test("spawned_thread_check"), "INTAKE_CHECK_EQ(1, 2)"),
                     compared("1", "1", "==", "2")) +
              "after the join\n";
  expected += "\n---- spawned_thread_expect stdout ----\n" +
              report("<unnamed>", at(threads, in_test("spawned_thread_expect"), "INTAKE_EXPECT(false"),
                     "expected in a spawned thread");
  // A set's row fails at its check, in the set's file.
  expected += "\n---- squared::three stdout ----\n" +
              report("squared::three", at("sets.cpp", "INTAKE_TEST_SET(squared", "INTAKE_CHECK_EQ(row.in"),
                     "assertion failed: row.in * row.in == row.out\n  left: 9\n right: 10");
  // The failed check inside the expression stands; the throws check does not take it.
  expected += "\n---- throws_any_keeps_inner_failure stdout ----\n" +
              report("throws_any_keeps_inner_failure",
                     at(checks, in_test("throws_any_keeps_inner_failure"), "INTAKE_CHECK_THROWS("),
                     compared("7", "7", "==", "8"));
  expected += "\n---- throws_keeps_inner_failure stdout ----\n" +
              report("throws_keeps_inner_failure",
                     at(checks, in_test("throws_keeps_inner_failure"), "INTAKE_CHECK_THROWS_AS(INTAKE_CHECK_EQ(5, 6)"),
                     compared("5", "5", "==", "6"));
  expected +=
      "\n\nfailures:\n    c_strings\n    expect_then_check\n    expects_go_on\n    near_values\n"
      "    plain_thread_check\n    spawned_thread_check\n    spawned_thread_expect\n    squared::three\n"
      "    throws_any_keeps_inner_failure\n    throws_keeps_inner_failure\n\n"
      "test result: FAILED. 5 passed; 10 failed; 2 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";

  // Addresses vary from run to run, and so does how the platform prints them.
  std::string shown = test_support::normalise(out.stdout_bytes);
  if (const std::size_t at_values = shown.find("addresses differ\n"); at_values != std::string::npos) {
    for (std::string_view label : {"  left: ", " right: "}) {
      const std::size_t from = shown.find(label, at_values) + label.size();
      shown.replace(from, shown.find('\n', from) - from, "ADDRESS");
    }
  }
  EXPECT_EQ(shown, native(expected));
  EXPECT_EQ(out.stderr_bytes, "");
}

// Every test of a set is listed at the set's name, which ends where the name as written does.
TEST(SuiteOfFiles, SetsAreListedAtTheirNames) {
  platform::Command cmd(API_CHECK_SUITE);
  cmd.args({"--list", "--format", "json", "-Z", "unstable-options", "squared::one", "default_is_empty::int"});
  cmd.env("INTAKE_UNSTABLE_OPTIONS", "1");
  auto result = cmd.run();
  ASSERT_TRUE(result.ok()) << result.error().debug();
  const std::string sets = std::string(API_CHECK_SOURCES) + "/sets.cpp";
  const auto set_at = test_support::find_in_source(sets, "", "INTAKE_TEST_SET(squared");
  const auto typed_at = test_support::find_in_source(sets, "", "INTAKE_TEST_TYPES(default_is_empty");
  ASSERT_TRUE(set_at && typed_at);
  // The path with the platform's separators, as a JSON string writes it.
  std::string path;
  for (char c : native("tests/unit/api/check_suite/sets.cpp"))
    path += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const auto discovered =
      [&path](const std::string& name, test_support::SourcePosition at, std::size_t macro, std::size_t length) {
    const std::string line = std::to_string(at.line);
    const std::string column = std::to_string(at.column + macro);
    return "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" + name +
           "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"" + path +
           "\", \"start_line\": " + line + ", \"start_col\": " + column + ", \"end_line\": " + line +
           ", \"end_col\": " + std::to_string(at.column + macro + length) + " }\n";
  };
  EXPECT_EQ(result.value().stdout_bytes,
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n" +
                discovered("default_is_empty::int", *typed_at, std::string_view("INTAKE_TEST_TYPES(").size(),
                           std::string_view("default_is_empty").size()) +
                discovered("squared::one", *set_at, std::string_view("INTAKE_TEST_SET(").size(),
                           std::string_view("squared").size()) +
                "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 0, \"total\": 2, "
                "\"ignored\": 0 }\n");
}

// A plain thread's failure while two tests run belongs to neither: both pass, the failure is
// reported on standard error naming the thread, and the run fails (its summary says so).
TEST(SuiteOfFiles, APlainThreadsFailureWhileSeveralTestsRunFailsTheRun) {
  const auto out = run(API_CHECK_SUITE, {"--ignored", "--test-threads", "2"});
  EXPECT_EQ(out.status.code, 101u);
  // The two end together (the second waits only for the first's flag), so either may be
  // reported first.
  const std::string first = "test together_first ... ok\n";
  const std::string second = "test together_second ... ok\n";
  const auto report_of = [](const std::string& lines) {
    return "\nrunning 2 tests\n" + lines +
           "\ntest result: FAILED. 2 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out; finished in N.NNs\n\n";
  };
  const std::string stdout_text = test_support::normalise(out.stdout_bytes);
  EXPECT_TRUE(stdout_text == report_of(first + second) || stdout_text == report_of(second + first)) << stdout_text;
  // Written by a thread no test owns, the report takes the way of such output: to standard
  // error, after the notice that says so.
  EXPECT_EQ(test_support::normalise(out.stderr_bytes),
            native("note: output written below the standard streams that no single running test can own goes to "
                   "standard error; INTAKE_TEST_ISOLATE=1 runs each test in a process of its own and keeps all of "
                   "its output\n" +
                   report("<unnamed>", at("threads.cpp", "INTAKE_TEST(together_first", "INTAKE_EXPECT_EQ(9, 10)"),
                          compared("9", "9", "==", "10") +
                              "\nnote: no single test was running to own this thread, so the run fails") +
                   std::string(note)));
}

// The same name in two files (each in a namespace of its own, so the linker sees no clash): the
// suite, whose main is the main library's, stops before anything runs, naming both positions.
TEST(SuiteOfFiles, ANameDeclaredInTwoFilesIsRefusedAtStart) {
  for (const char* mode : {"--list", "--test-threads=1"}) {
    const auto out = run(API_DUPLICATE_SUITE, {mode});
    EXPECT_EQ(out.status.code, 101u) << mode;
    EXPECT_EQ(out.stdout_bytes, "") << mode;
    EXPECT_EQ(test_support::normalise(out.stderr_bytes),
              native("\nthread 'main' (ID) panicked at runner/public/registry.cpp:L:C:\n"
                     "the test `twice` is declared twice, at tests/unit/api/duplicate_suite/first.cpp:7:13 and at "
                     "tests/unit/api/duplicate_suite/second.cpp:5:13; every test needs a name of its own\n" +
                     std::string(note)))
        << mode;
  }
}

}  // namespace
