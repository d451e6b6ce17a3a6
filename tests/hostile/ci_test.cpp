// What CI asks of a run: a failed test retried (INTAKE_TEST_RETRIES) with a flaky verdict when
// a retry passes, every test run several times (INTAKE_TEST_REPEAT), a run killed by its
// time limit that keeps what it knew, and a history of runs (INTAKE_TEST_HISTORY) that the
// next run reads to run the last failures only or first, or the longest tests first. The flaky
// suite's tests count their runs in files, so the same table holds in process and isolated.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "child.hpp"
#include "hostile_support.hpp"
#include "platform/fs.hpp"

namespace {

using hostile::expect_valid_junit;
using hostile::Launch;
using hostile::normalise;
using hostile::Owned;
using hostile::report_at;
using hostile::with_env;

// The flaky suite on one thread, its counters in a fresh directory.
hostile::Run run_flaky(const Owned& owned, const char* isolate, const std::string& format,
                       std::vector<std::pair<std::string, std::string>> settings) {
  Launch launch = hostile::suite("flaky", {"--test-threads", "1", "-Z", "unstable-options", "--format", format});
  owned.apply(launch);
  with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
  with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
  with_env(launch, "HOSTILE_COUNTERS", owned.scratch.path());
  for (auto& [name, value] : settings) with_env(launch, name, value);
  return hostile::run(launch);
}

const char* const placements[] = {"0", "1"};

// Two retries: a test failing once passes on its second attempt, marked flaky in every format;
// one failing always fails with its last attempt's section and a line counting the attempts.
TEST(Ci, RetriesGiveAFlakyVerdict) {
  const std::string b_section = "---- b_always_fails stdout ----\nb_always_fails run 3\n" +
                                report_at("b_always_fails", "every run fails") +
                                "note: 3 of 3 attempts failed (INTAKE_TEST_RETRIES=2)\n\n";
  const std::string pretty =
      "\nrunning 4 tests\ntest a_fails_once ... ok (flaky: passed on attempt 2 of 3)\ntest b_always_fails ... FAILED\n"
      "test c_fails_on_second_run ... ok\ntest d_slow ... ok\n\nfailures:\n\n" +
      b_section +
      "\nfailures:\n    b_always_fails\n\ntest result: FAILED. 3 passed; 1 failed; 0 ignored; 0 measured; "
      "0 filtered out; finished in N.NNs\n\n";
  const std::string terse =
      "\nrunning 4 tests\n. 1/4\nb_always_fails --- FAILED\n..\nfailures:\n\n" + b_section +
      "\nfailures:\n    b_always_fails\n\ntest result: FAILED. 3 passed; 1 failed; 0 ignored; 0 measured; "
      "0 filtered out; finished in N.NNs\n\n";
  const std::string json =
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4 }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"a_fails_once\" }\n"
      "{ \"type\": \"test\", \"name\": \"a_fails_once\", \"event\": \"ok\", \"attempt\": 2, \"attempts\": 3 }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"b_always_fails\" }\n"
      "{ \"type\": \"test\", \"name\": \"b_always_fails\", \"event\": \"failed\", \"attempt\": 3, \"attempts\": 3, "
      "\"stdout\": \"b_always_fails run 3\\n\\nthread 'b_always_fails' (ID) panicked at "
      "tests/hostile/hostile_suite.cpp:L:C:\\nevery run fails\\nnote: 3 of 3 attempts failed "
      "(INTAKE_TEST_RETRIES=2)\\n\" }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"c_fails_on_second_run\" }\n"
      "{ \"type\": \"test\", \"name\": \"c_fails_on_second_run\", \"event\": \"ok\" }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"d_slow\" }\n"
      "{ \"type\": \"test\", \"name\": \"d_slow\", \"event\": \"ok\" }\n"
      "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 3, \"failed\": 1, \"ignored\": 0, \"measured\": 0, "
      "\"filtered_out\": 0, \"exec_time\": T }\n";
  // CDATA pieces of one line each, joined by the line feed's reference.
  const auto cdata = [](std::vector<std::string> lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != 0) text += "&#xA;";
      if (!lines[i].empty() || i + 1 == lines.size()) text += "<![CDATA[" + lines[i] + "]]>";
    }
    return text;
  };
  const auto panicked = [](const std::string& name) {
    return "thread '" + name + "' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:";
  };
  const std::string junit =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
      "errors=\"0\" failures=\"1\" tests=\"4\" skipped=\"0\" ><testcase classname=\"main\" name=\"a_fails_once\" "
      "time=\"0\"><system-err>" +
      cdata({"---- attempt 1 of 3 ----", "a_fails_once run 1", "", panicked("a_fails_once"), "first run fails",
             "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace", ""}) +
      "</system-err></testcase><testcase classname=\"main\" name=\"b_always_fails\" time=\"0\"><failure "
      "type=\"assert\"/><system-out>" +
      cdata({"b_always_fails run 3", "", panicked("b_always_fails"), "every run fails",
             "note: 3 of 3 attempts failed (INTAKE_TEST_RETRIES=2)", ""}) +
      "</system-out><system-err>" +
      cdata({"---- attempt 1 of 3 ----", "b_always_fails run 1", "", panicked("b_always_fails"), "every run fails",
             "---- attempt 2 of 3 ----", "b_always_fails run 2", "", panicked("b_always_fails"), "every run fails",
             ""}) +
      "</system-err></testcase><testcase classname=\"main\" name=\"c_fails_on_second_run\" time=\"0\"/><testcase "
      "classname=\"main\" name=\"d_slow\" time=\"0\"/><system-out/><system-err/></testsuite></testsuites>\n";
  struct Case {
    const char* format;
    const std::string& expected;
  };
  const Case cases[] = {{"pretty", pretty}, {"terse", terse}, {"json", json}, {"junit", junit}};
  for (const char* isolate : placements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isolate) + " / " + c.format);
      const Owned owned;
      const hostile::Run r = run_flaky(owned, isolate, c.format, {{"INTAKE_TEST_RETRIES", "2"}});
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(normalise(r.out), c.expected);
      if (std::string(c.format) == "junit" && !std::string(HOSTILE_XMLLINT).empty()) expect_valid_junit(owned, r.out);
    }
  }
}

// Two rounds: each run of each test reported and counted, the run failing when any run fails.
TEST(Ci, RepeatsRunEveryTestAgain) {
  const auto section = [](const std::string& name, int run, const std::string& message, bool first) {
    return "---- " + name + " stdout ----\n" + name + " run " + std::to_string(run) + "\n" + report_at(name, message) +
           (first ? hostile::note : "") + "\n";
  };
  const std::string pretty =
      "\nrunning 8 tests\ntest a_fails_once ... FAILED\ntest b_always_fails ... FAILED\n"
      "test c_fails_on_second_run ... ok\ntest d_slow ... ok\ntest a_fails_once ... ok\n"
      "test b_always_fails ... FAILED\ntest c_fails_on_second_run ... FAILED\ntest d_slow ... ok\n\nfailures:\n\n" +
      section("a_fails_once", 1, "first run fails", true) + section("b_always_fails", 1, "every run fails", false) +
      section("b_always_fails", 2, "every run fails", false) +
      section("c_fails_on_second_run", 2, "second run fails", false) +
      "\nfailures:\n    a_fails_once\n    b_always_fails\n    b_always_fails\n    c_fails_on_second_run\n\n"
      "test result: FAILED. 4 passed; 4 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  for (const char* isolate : placements) {
    SCOPED_TRACE(isolate);
    const Owned owned;
    const hostile::Run r = run_flaky(owned, isolate, "pretty", {{"INTAKE_TEST_REPEAT", "2"}});
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, 101u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(normalise(r.out), pretty);
  }
}

// Killed by CI (SIGTERM) while four tests hang, three of them on a zarn: the run finishes its
// report first, so the JUnit file the engine asked for is there, whole and valid, with the tests
// cut short as errors; then the process ends by the signal, leaving no home and no process.
TEST(Ci, KilledRunKeepsItsJunitFile) {
  if (std::string(HOSTILE_XMLLINT).empty()) GTEST_SKIP() << "xmllint reads the JUnit document";
  for (const char* isolate : placements) {
    SCOPED_TRACE(isolate);
    const Owned owned;
    const std::string xml = platform::join_path(owned.scratch.path(), "test.xml");
    Launch launch = hostile::suite("owning", {"--test-threads", "4"});
    owned.apply(launch);
    with_env(launch, "HOSTILE_END", "hang");
    with_env(launch, "HOSTILE_ZARN_PATH", HOSTILE_ZARN);
    with_env(launch, "HOSTILE_END_WHEN_READY", "1");
    with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
    with_env(launch, "XML_OUTPUT_FILE", xml);
    launch.interrupt_when = [&owned] { return owned.all_running(3); };
    launch.interrupt_signal = SIGTERM;
    const hostile::Run r = hostile::run(launch);
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, hostile::killed_by(SIGTERM));
    EXPECT_EQ(r.err,
              "error: the run was interrupted by SIGTERM while running tests a_ends_the_run, owns_0, owns_1, owns_2\n");
    auto document = platform::read_file(xml);
    ASSERT_TRUE(document.ok());
    expect_valid_junit(owned, document.value());
    Launch count;
    count.program = HOSTILE_XMLLINT;
    count.args = {"--xpath", "concat(//testsuite/@errors, ' ', //testsuite/@failures, ' ', count(//testcase/error))",
                  xml};
    EXPECT_EQ(hostile::run(count).out, "4 0 4\n");  // xmllint ends with a line feed of its own
    EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
    EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
  }
}

}  // namespace

namespace {

// A history with each duration as N, so what a run wrote compares whole.
std::string durations_as_n(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    at = end;
    if (line.rfind("passed ", 0) == 0 || line.rfind("failed ", 0) == 0) {
      const std::size_t digits_end = line.find(' ', 7);
      if (digits_end != std::string::npos) line = line.substr(0, 7) + "N" + line.substr(digits_end);
    }
    out += line;
  }
  return out;
}

std::string read_history(const std::string& path) {
  auto text = platform::read_file(path);
  return text ? durations_as_n(text.value()) : "<" + text.error().debug() + ">";
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// The history suite on one thread, its history in the scratch directory.
hostile::Run run_history(const Owned& owned, const char* isolate, std::vector<std::string> args,
                         const Settings& settings) {
  std::vector<std::string> all = {"--test-threads", "1"};
  all.insert(all.end(), args.begin(), args.end());
  Launch launch = hostile::suite("history", all);
  owned.apply(launch);
  with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
  for (const auto& [name, value] : settings) with_env(launch, name, value);
  return hostile::run(launch);
}

std::string history_path(const Owned& owned) { return platform::join_path(owned.scratch.path(), "history"); }

// A passing run's whole pretty report, its test lines as given.
std::string passing_report(const std::vector<std::string>& lines, int passed, int ignored, int filtered_out) {
  std::string out = "\nrunning " + std::to_string(lines.size()) + (lines.size() == 1 ? " test\n" : " tests\n");
  for (const std::string& line : lines) out += line + "\n";
  return out + "\ntest result: ok. " + std::to_string(passed) + " passed; 0 failed; " + std::to_string(ignored) +
         " ignored; 0 measured; " + std::to_string(filtered_out) + " filtered out; finished in N.NNs\n\n";
}

const std::string d_name = "d_odd\tname\\";
const std::string d_line = "test " + d_name + " ... ok";
const std::string none_failed_note =
    "note: no selected test failed when it last ran (INTAKE_TEST_LAST_FAILED=only); running all of them\n";

// Two runs into one history: the first writes every test that ran (the ignored one has no
// verdict), the second, of two tests only, changes their lines and keeps the others'.
TEST(Ci, HistoryIsWrittenAndMergedOverRuns) {
  for (const char* isolate : placements) {
    SCOPED_TRACE(isolate);
    const Owned owned;
    const std::string file = history_path(owned);
    const hostile::Run first = run_history(owned, isolate, {}, {{"INTAKE_TEST_HISTORY", file}, {"HOSTILE_FAIL", "b"}});
    ASSERT_FALSE(first.watchdog_fired);
    EXPECT_EQ(first.status, 101u);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(read_history(file),
              "intake-test-history 1\npassed N a_first\nfailed N b_second\npassed N c_third\n"
              "passed N d_odd\\x09name\\\\\n");
    const hostile::Run second =
        run_history(owned, isolate, {"b_second", "c_third"}, {{"INTAKE_TEST_HISTORY", file}, {"HOSTILE_FAIL", "c"}});
    ASSERT_FALSE(second.watchdog_fired);
    EXPECT_EQ(second.status, 101u);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(read_history(file),
              "intake-test-history 1\npassed N a_first\npassed N b_second\nfailed N c_third\n"
              "passed N d_odd\\x09name\\\\\n");
  }
}

// A test that passes on a retry passed; a test run several times failed when any run of it did.
TEST(Ci, HistoryKeepsTheVerdictOfRetriesAndRepeats) {
  struct Case {
    const char* setting;
    const char* value;
    std::string history;
  };
  const Case cases[] = {
      {"INTAKE_TEST_RETRIES", "2",
       "intake-test-history 1\npassed N a_fails_once\nfailed N b_always_fails\npassed N c_fails_on_second_run\n"
       "passed N d_slow\n"},
      {"INTAKE_TEST_REPEAT", "2",
       "intake-test-history 1\nfailed N a_fails_once\nfailed N b_always_fails\nfailed N c_fails_on_second_run\n"
       "passed N d_slow\n"},
  };
  for (const char* isolate : placements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isolate) + " / " + c.setting);
      const Owned owned;
      const std::string file = history_path(owned);
      const hostile::Run r = run_flaky(owned, isolate, "pretty", {{c.setting, c.value}, {"INTAKE_TEST_HISTORY", file}});
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(read_history(file), c.history);
    }
  }
}

// Killed while c_third runs: the tests that finished are in the history, beside the earlier
// records. SIGTERM lets the run finish (c_third cut short is a failure, the file written whole
// once more); SIGKILL leaves the file as the run had appended to it, which the next run reads,
// and the watch outside the runner says what the run knew.
TEST(Ci, KilledRunKeepsTheFinishedTestsInItsHistory) {
  const std::string earlier = "intake-test-history 1\npassed 7 d_odd\\x09name\\\\\nfailed 9 gone_from_the_table\n";
  struct Case {
    int signal;
    std::string err;
    std::string history;
  };
  const Case cases[] = {
      {SIGTERM, "error: the run was interrupted by SIGTERM while running test c_third\n",
       "intake-test-history 1\npassed N a_first\nfailed N b_second\nfailed N c_third\npassed N d_odd\\x09name\\\\\n"
       "failed N gone_from_the_table\n"},
      {SIGKILL,
       hostile::unseen_end + " while running test c_third\n\nfailures:\n\n---- b_second stdout ----\n" +
           report_at("b_second", "b_second fails as asked") + hostile::note + "\n\nfailures:\n    b_second\n",
       "intake-test-history 1\npassed N d_odd\\x09name\\\\\nfailed N gone_from_the_table\npassed N a_first\n"
       "failed N b_second\n"},
  };
  for (const char* isolate : placements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isolate) + " / " + std::to_string(c.signal));
      const Owned owned;
      const std::string file = history_path(owned);
      ASSERT_FALSE(platform::write_file(file, earlier));
      const std::string hanging = platform::join_path(owned.scratch.path(), "hanging");
      Launch launch = hostile::suite("history", {"--test-threads", "1"});
      owned.apply(launch);
      with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
      with_env(launch, "INTAKE_TEST_HISTORY", file);
      with_env(launch, "HOSTILE_FAIL", "b");
      with_env(launch, "HOSTILE_HANG", hanging);
      launch.interrupt_when = [&hanging] { return platform::exists(hanging); };
      launch.interrupt_signal = c.signal;
      const hostile::Run r = hostile::run(launch);
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, hostile::killed_by(c.signal));
      EXPECT_EQ(normalise(r.err), c.err);
      EXPECT_EQ(read_history(file), c.history);
      // The next run reads it as it is, and runs the failures (with c_third passing now).
      const hostile::Run next =
          run_history(owned, isolate, {}, {{"INTAKE_TEST_HISTORY", file}, {"INTAKE_TEST_LAST_FAILED", "only"}});
      EXPECT_EQ(next.err, "");
      EXPECT_EQ(normalise(next.out), c.signal == SIGTERM
                                         ? passing_report({"test b_second ... ok", "test c_third ... ok"}, 2, 0, 3)
                                         : passing_report({"test b_second ... ok"}, 1, 0, 4));
    }
  }
}

// What the history does to the selection, after filters and shards: a whole passing run each,
// in process and isolated alike. b_second and d_odd... failed last time; c_third and e_ignored
// have no record.
TEST(Ci, HistoryOrdersAndReducesTheSelection) {
  const std::string earlier =
      "intake-test-history 1\npassed 5000 a_first\nfailed 9000 b_second\nfailed 1000 d_odd\\x09name\\\\\n";
  const std::string a = "test a_first ... ok";
  const std::string b = "test b_second ... ok";
  const std::string c_ = "test c_third ... ok";
  const std::string e = "test e_ignored ... ignored";
  const Settings only = {{"INTAKE_TEST_LAST_FAILED", "only"}};
  const Settings first = {{"INTAKE_TEST_LAST_FAILED", "first"}};
  const Settings longest = {{"INTAKE_TEST_SCHEDULE", "longest-first"}};
  struct Case {
    const char* what;
    Settings settings;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"no order asked", {}, {}, passing_report({a, b, c_, d_line, e}, 4, 1, 0), ""},
      {"only", only, {}, passing_report({b, d_line}, 2, 0, 3), ""},
      {"only, of a filter", only, {"b_second", "c_third"}, passing_report({b}, 1, 0, 4), ""},
      {"only, none failed", only, {"a_first"}, passing_report({a}, 1, 0, 4), none_failed_note},
      {"only, of a shard where none failed",
       {{"INTAKE_TEST_LAST_FAILED", "only"}, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}},
       {},
       passing_report({a, c_, e}, 2, 1, 2),
       none_failed_note},
      {"first", first, {}, passing_report({b, d_line, a, c_, e}, 4, 1, 0), ""},
      {"longest first", longest, {}, passing_report({c_, e, b, a, d_line}, 4, 1, 0), ""},
      {"first and longest first",
       {{"INTAKE_TEST_LAST_FAILED", "first"}, {"INTAKE_TEST_SCHEDULE", "longest-first"}},
       {},
       passing_report({b, d_line, c_, e, a}, 4, 1, 0),
       ""},
      {"first, round after round",
       {{"INTAKE_TEST_LAST_FAILED", "first"}, {"INTAKE_TEST_REPEAT", "2"}},
       {},
       passing_report({b, d_line, a, c_, e, b, d_line, a, c_, e}, 8, 2, 0),
       ""},
  };
  for (const char* isolate : placements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isolate) + " / " + c.what);
      const Owned owned;
      const std::string file = history_path(owned);
      ASSERT_FALSE(platform::write_file(file, earlier));
      Settings settings = c.settings;
      settings.emplace_back("INTAKE_TEST_HISTORY", file);
      const hostile::Run r = run_history(owned, isolate, c.args, settings);
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 0u);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(normalise(r.out), c.out);
    }
  }
}

// What is no history of this runner, or cannot be read, is a warning and a fresh history; the
// run goes on and succeeds. A folder cannot be written either: a second warning says so, and
// the folder stays as it was.
TEST(Ci, UnreadableHistoryStartsAfresh) {
  struct Case {
    const char* what;
    std::string content;  // the file's, unless a folder or unreadable
    bool folder = false;
    bool unreadable = false;
  };
  const Case cases[] = {
      {"another header", "intake-test-history 2\npassed 1 a_first\n"},
      {"no header", "passed 1 a_first\nfailed 2 b_second\n"},
      {"a bad line", "intake-test-history 1\npassed 1 a_first\nfailed soon b_second\n"},
      {"binary junk", std::string("\x7f"
                                  "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\n",
                                  21)},
      {"empty", ""},
      {"a folder", "", true},
      {"unreadable", "intake-test-history 1\nfailed 1 a_first\n", false, true},
  };
  const std::string fresh = "intake-test-history 1\npassed N a_first\n";
  for (const char* isolate : placements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isolate) + " / " + c.what);
      if (c.unreadable && ::geteuid() == 0) {
        std::cout << "[ SKIPPED  ] the unreadable file, which root reads all the same\n";
        continue;
      }
      const Owned owned;
      const std::string file = history_path(owned);
      if (c.folder) {
        ASSERT_FALSE(platform::create_dir_all(file));
      } else {
        ASSERT_FALSE(platform::write_file(file, c.content));
        if (c.unreadable) std::filesystem::permissions(file, std::filesystem::perms::none);
      }
      const hostile::Run r = run_history(owned, isolate, {"a_first"},
                                         {{"INTAKE_TEST_HISTORY", file}, {"INTAKE_TEST_LAST_FAILED", "only"}});
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 0u);
      std::string err =
          "warning: the test history `" + file + "` (INTAKE_TEST_HISTORY) cannot be read; starting a fresh one\n";
      if (c.folder) {
        err += "warning: the test history `" + file +
               "` (INTAKE_TEST_HISTORY) cannot be written (IoError { kind: invalid input, message: \"not a regular "
               "file\" }); the run goes on without it\n";
      }
      if (c.unreadable) {
        // The fresh file replaces it, as unreadable as the one it replaces.
        err += "warning: the test history `" + file +
               "` (INTAKE_TEST_HISTORY) cannot be written (IoError { kind: permission denied, code: 13, message: "
               "\"Permission denied\" }); the run goes on without it\n";
      }
      EXPECT_EQ(r.err, err + none_failed_note);
      EXPECT_EQ(normalise(r.out), passing_report({"test a_first ... ok"}, 1, 0, 4));
      if (c.folder) {
        EXPECT_TRUE(std::filesystem::is_directory(file));
        EXPECT_TRUE(std::filesystem::is_empty(file));
      } else if (c.unreadable) {
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        EXPECT_EQ(read_history(file), "intake-test-history 1\n");
      } else {
        EXPECT_EQ(read_history(file), fresh);
      }
    }
  }
}

// Settings that cannot hold end the run before it starts, with status 101 and what is wrong.
TEST(Ci, HistorySettingsThatCannotHold) {
  const std::string needs = " needs INTAKE_TEST_HISTORY, the file of earlier runs it reads, but that is not set.";
  const std::string both =
      " and the shuffle (--shuffle, --shuffle-seed, INTAKE_TEST_SHUFFLE, INTAKE_TEST_SHUFFLE_SEED) each decide the "
      "order of the tests; ask for one of them.";
  struct Case {
    Settings settings;  // after INTAKE_TEST_HISTORY, the scratch file's when `with_history`
    std::vector<std::string> args;
    std::string message;
    bool with_history = true;
  };
  const Case cases[] = {
      {{{"INTAKE_TEST_LAST_FAILED", "x"}}, {}, "INTAKE_TEST_LAST_FAILED is `x`, should be `only` or `first`."},
      {{{"INTAKE_TEST_LAST_FAILED", "failed"}},
       {},
       "INTAKE_TEST_LAST_FAILED is `failed`, should be `only` or `first`."},
      {{{"INTAKE_TEST_SCHEDULE", "fastest"}}, {}, "INTAKE_TEST_SCHEDULE is `fastest`, should be `longest-first`."},
      {{{"INTAKE_TEST_HISTORY", ""}}, {}, "INTAKE_TEST_HISTORY is ``, should be the path of a file."},
      {{{"INTAKE_TEST_HISTORY", ""}, {"INTAKE_TEST_LAST_FAILED", "only"}},
       {},
       "INTAKE_TEST_HISTORY is ``, should be the path of a file."},
      {{{"INTAKE_TEST_LAST_FAILED", "first"}}, {}, "INTAKE_TEST_LAST_FAILED=first" + needs, false},
      {{{"INTAKE_TEST_SCHEDULE", "longest-first"}}, {}, "INTAKE_TEST_SCHEDULE=longest-first" + needs, false},
      {{{"INTAKE_TEST_LAST_FAILED", "first"}, {"INTAKE_UNSTABLE_OPTIONS", "1"}},
       {"-Z", "unstable-options", "--shuffle"},
       "INTAKE_TEST_LAST_FAILED=first" + both},
      {{{"INTAKE_TEST_SCHEDULE", "longest-first"}, {"INTAKE_UNSTABLE_OPTIONS", "1"}, {"INTAKE_TEST_SHUFFLE", "1"}},
       {"-Z", "unstable-options"},
       "INTAKE_TEST_SCHEDULE=longest-first" + both},
      {{{"INTAKE_TEST_SCHEDULE", "longest-first"}, {"INTAKE_UNSTABLE_OPTIONS", "1"}, {"INTAKE_TEST_SHUFFLE_SEED", "5"}},
       {"-Z", "unstable-options"},
       "INTAKE_TEST_SCHEDULE=longest-first" + both},
  };
  for (const char* isolate : placements) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isolate) + " / " + c.message);
      const Owned owned;
      const std::string file = history_path(owned);
      Launch launch = hostile::suite("history", c.args);
      owned.apply(launch);
      with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
      if (c.with_history) with_env(launch, "INTAKE_TEST_HISTORY", file);
      for (const auto& [name, value] : c.settings) with_env(launch, name, value);
      const hostile::Run r = hostile::run(launch);
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(normalise(r.err),
                "\nthread 'main' (ID) panicked at runner/entry/main.cpp:L:C:\n" + c.message + "\n" + hostile::note);
      EXPECT_FALSE(platform::exists(file));
    }
  }
}

}  // namespace
