// What CI asks of a run: a failed test retried (INTAKE_TEST_RETRIES) with a flaky verdict when
// a retry passes, every test run several times (INTAKE_TEST_REPEAT), and a run killed by its
// time limit that keeps what it knew. The flaky suite's
// tests count their runs in files, so the same table holds in process and isolated.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child.hpp"
#include "hostile_support.hpp"
#include "platform/fs.hpp"

namespace {

using hostile::Launch;
using hostile::normalise;
using hostile::Owned;
using hostile::expect_valid_junit;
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
             "---- attempt 2 of 3 ----", "b_always_fails run 2", "", panicked("b_always_fails"), "every run fails", ""}) +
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
    count.args = {"--xpath", "concat(//testsuite/@errors, ' ', //testsuite/@failures, ' ', count(//testcase/error))", xml};
    EXPECT_EQ(hostile::run(count).out, "4 0 4\n");  // xmllint ends with a line feed of its own
    EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
    EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
  }
}

}  // namespace
