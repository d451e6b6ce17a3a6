// A process per test (INTAKE_TEST_ISOLATE) and time limits that stop a test
// (INTAKE_TEST_TIMEOUT): whatever a test does to its process, the other tests run on, the
// report is the runner's alone and complete (the JUnit document valid against the schema),
// and nothing the test started outlives the run. In process, a time limit ends the run with
// everything known.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "child.hpp"
#include "hostile_support.hpp"
#include "platform/fs.hpp"

namespace {

using hostile::expect_valid_junit;
using hostile::Launch;
using hostile::normalise;
using hostile::note;
using hostile::Owned;
using hostile::report_at;
using hostile::with_env;
using namespace std::chrono_literals;

const std::string a_captured = "a's output\n" + report_at("a_fails", "known failure") + note;

// The whole pretty report of an isolated run of one test, `name`, whose process crashed with
// SIGSEGV, the others filtered out.
std::string one_segv_report(const std::string& name, int filtered_out) {
  return "\nrunning 1 test\ntest " + name + " ... FAILED\n\nfailures:\n\n---- " + name + " stdout ----\n" +
         report_at(name, "the test's process crashed with SIGSEGV (segmentation fault)") + note +
         "\n\nfailures:\n    " + name + "\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; " +
         std::to_string(filtered_out) + " filtered out; finished in N.NNs\n\n";
}

// Each misbehaviour of b_hostile, run in a process of its own between a failing and a passing
// test: what it wrote by any route is its output, in the order written; how its process ended
// is its failure.
TEST(Isolation, EveryMisbehaviourIsItsOwnTestsOutcome) {
  if (std::string(HOSTILE_XMLLINT).empty()) GTEST_SKIP() << "xmllint reads the JUnit document";
  enum Ending { passes, fails, times_out };
  struct Case {
    const char* how;
    Ending ending;
    std::string captured;
  };
  const std::string exited = report_at("b_hostile", "the test's process exited with 0 before the test finished");
  const Case cases[] = {
      {"printf", passes, "printf line\n"},
      {"write", passes, "raw write to 1\nraw write to 2\n"},
      {"system", passes, "child line\nchild error\n"},
      {"thread", passes, "plain thread via cout\nplain thread via printf\n"},
      {"interleave", passes, "step 1\nstep 2 and 3\nstep 4\nstep 5\nstep 6\nstep 7\nstep 8\nstep 9\n"},
      {"quick_exit", fails, exited},
      {"_exit", fails, exited},
      {"segv", fails, report_at("b_hostile", "the test's process crashed with SIGSEGV (segmentation fault)")},
      {"stack_overflow", fails, report_at("b_hostile", "the test's process crashed with SIGSEGV (segmentation fault)")},
      {"abort", fails, report_at("b_hostile", "the test's process crashed with SIGABRT (abort)")},
      {"evidence", fails,
       "cout before the crash\nprintf before the crash\n" +
           report_at("b_hostile", "the test's process crashed with SIGSEGV (segmentation fault)")},
      {"hang", times_out,
       "hanging\n" +
           report_at("b_hostile", "the test was stopped after 4000 ms, its time limit (INTAKE_TEST_TIMEOUT)")},
      {"terminate", fails,
       "captured before terminate\nraw before terminate\n" + report_at("b_hostile", "the process is aborting") +
           report_at("b_hostile", "the test's process crashed with SIGABRT (abort)")},
  };
  for (const Case& c : cases) {
    for (const std::string format : {"pretty", "junit"}) {
      SCOPED_TRACE(std::string(c.how) + " / " + format);
      const Owned owned;
      Launch launch = hostile::suite(
          "escape", {"--test-threads", "1", "--show-output", "-Z", "unstable-options", "--format", format});
      owned.apply(launch);
      with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
      with_env(launch, "INTAKE_TEST_ISOLATE", "1");
      with_env(launch, "HOSTILE_CASE", c.how);
      // Far above a test's own time, also under ThreadSanitizer, so that only the hang reaches it.
      with_env(launch, "INTAKE_TEST_TIMEOUT", "4000");
      const std::string premature = platform::join_path(owned.scratch.path(), "premature");
      with_env(launch, "TEST_PREMATURE_EXIT_FILE", premature);
      const hostile::Run r = hostile::run(launch);
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      EXPECT_EQ(r.err, "");
      EXPECT_FALSE(platform::exists(premature));
      EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
      if (format == "junit") {
        expect_valid_junit(owned, r.out);
        continue;
      }
      const std::string b_section = "---- b_hostile stdout ----\n" + c.captured + "\n";
      const std::string a_section = "---- a_fails stdout ----\n" + a_captured + "\n";
      const std::string tail = "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
      std::string expected;
      switch (c.ending) {
        case passes:
          expected =
              "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... ok\ntest c_passes ... ok\n\n"
              "successes:\n\n" +
              b_section + "\nsuccesses:\n    b_hostile\n    c_passes\n\nfailures:\n\n" + a_section +
              "\nfailures:\n    a_fails\n\ntest result: FAILED. 2 passed; 1 failed; " + tail;
          break;
        case fails:
          expected =
              "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... FAILED\ntest c_passes ... ok\n\n"
              "successes:\n\nsuccesses:\n    c_passes\n\nfailures:\n\n" +
              a_section + b_section +
              "\nfailures:\n    a_fails\n    b_hostile\n\ntest result: FAILED. 1 passed; 2 failed; " + tail;
          break;
        case times_out:
          expected =
              "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... FAILED (time limit exceeded)\n"
              "test c_passes ... ok\n\nsuccesses:\n\nsuccesses:\n    c_passes\n\nfailures:\n\n" +
              a_section + "\nfailures:\n    a_fails\n\nfailures (time limit exceeded):\n\n" + b_section +
              "\nfailures (time limit exceeded):\n    b_hostile\n\ntest result: FAILED. 1 passed; 2 failed; " + tail;
          break;
      }
      EXPECT_EQ(normalise(r.out), expected);
    }
  }
}

#ifndef _WIN32
// An isolated test runs on its process's main thread, whose stack the system grows up to the
// stack limit. With no limit it could grow until memory ran out, so the test gets a thread of
// its own (of bounded size) there: a runaway recursion is still that test's crash, at once.
TEST(Isolation, ARunawayRecursionWithNoStackLimitIsStillACrash) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &before), 0);
  rlimit unlimited = before;
  unlimited.rlim_cur = RLIM_INFINITY;
  if (::setrlimit(RLIMIT_STACK, &unlimited) != 0) GTEST_SKIP() << "the stack limit cannot be lifted here";
  const Owned owned;
  Launch launch = hostile::suite("escape", {"--test-threads", "1", "--exact", "b_hostile"});
  owned.apply(launch);
  with_env(launch, "INTAKE_TEST_ISOLATE", "1");
  with_env(launch, "HOSTILE_CASE", "stack_overflow");
  // Only a stack that grows without end would reach it.
  with_env(launch, "INTAKE_TEST_TIMEOUT", "4000");
  const hostile::Run r = hostile::run(launch);
  ::setrlimit(RLIMIT_STACK, &before);
  ASSERT_FALSE(r.watchdog_fired);
  EXPECT_EQ(r.status, 101u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(normalise(r.out), one_segv_report("b_hostile", 2));
  EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
}
#endif

// The command line is the parent's to answer for: with --logfile, its warning comes once (not
// in every test's output) and the parent alone writes the log file.
TEST(Isolation, TheLogFileAndItsWarningAreTheParents) {
  const Owned owned;
  const std::string log = platform::join_path(owned.scratch.path(), "log");
  Launch launch = hostile::suite("escape", {"--test-threads", "1", "--show-output", "--logfile", log});
  owned.apply(launch);
  with_env(launch, "INTAKE_TEST_ISOLATE", "1");
  with_env(launch, "HOSTILE_CASE", "printf");
  const hostile::Run r = hostile::run(launch);
  ASSERT_FALSE(r.watchdog_fired);
  EXPECT_EQ(r.status, 101u);
  EXPECT_EQ(r.err, "warning: `--logfile` is deprecated");
  EXPECT_EQ(
      normalise(r.out),
      "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... ok\ntest c_passes ... ok\n\nsuccesses:\n\n"
      "---- b_hostile stdout ----\nprintf line\n\n\nsuccesses:\n    b_hostile\n    c_passes\n\nfailures:\n\n"
      "---- a_fails stdout ----\n" +
          a_captured +
          "\n\nfailures:\n    a_fails\n\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered "
          "out; finished in N.NNs\n\n");
  auto written = platform::read_file(log);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), "failed a_fails\nok b_hostile\nok c_passes\n");
}

// A global a test sets and a thread it leaves behind die with its process: the next test
// sees neither. In one process the next test sees both (which is why isolation exists).
TEST(Isolation, WhatATestChangesDiesWithItsProcess) {
  struct Case {
    const char* isolate;
    std::uint32_t status;
  };
  for (const Case c : {Case{"1", 0u}, Case{"0", 101u}}) {
    SCOPED_TRACE(c.isolate);
    const Owned owned;
    Launch launch = hostile::suite("isolation", {"--test-threads", "1"});
    owned.apply(launch);
    with_env(launch, "INTAKE_TEST_ISOLATE", c.isolate);
    const hostile::Run r = hostile::run(launch);
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0u) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(normalise(r.out),
                "\nrunning 2 tests\ntest a_changes_the_world ... ok\ntest b_sees_the_world ... ok\n\n"
                "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                "finished in N.NNs\n\n");
    }
  }
}

// A name that is not UTF-8 still reaches the test's own process, which runs that test alone
// (a child that failed to read it once ran as a whole isolated run, starting children of its
// own without end). A variable of the protocol that is not a request of this runner's is a
// fatal error, never a whole run.
TEST(Isolation, ATestWhoseNameIsNotTextRunsAlone) {
  const Owned owned;
  Launch launch = hostile::suite("odd_name", {"--test-threads", "1", "--show-output"});
  owned.apply(launch);
  with_env(launch, "INTAKE_TEST_ISOLATE", "1");
  with_env(launch, "INTAKE_TEST_TIMEOUT", "10000");
  const hostile::Run r = hostile::run(launch);
  ASSERT_FALSE(r.watchdog_fired);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(normalise(r.out),
            "\nrunning 1 test\ntest odd_\xff_name ... ok\n\nsuccesses:\n\n---- odd_\xff_name stdout ----\nran "
            "alone\n\n\nsuccesses:\n    odd_\xff_name\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 "
            "filtered out; finished in N.NNs\n\n");
  EXPECT_EQ(owned.marked(), std::vector<pid_t>{});

  struct Request {
    const char* name;
    const char* refused;  // the variable the error names
  };
  // Not text, odd hexadecimal digits, and a name with no result file to go with it.
  for (const Request request : {Request{"\xff", "CHILD"}, Request{"6f6", "CHILD"}, Request{"", "RESULT"}}) {
    SCOPED_TRACE(request.name);
    Launch child = hostile::suite("odd_name", {});
    owned.apply(child);
    with_env(child, "INTAKE_TEST_ISOLATED_CHILD", request.name);
    const hostile::Run c = hostile::run(child);
    ASSERT_FALSE(c.watchdog_fired);
    EXPECT_EQ(c.status, 101u);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(normalise(c.err),
              "\nthread 'main' (ID) panicked at runner/driver/isolated_child.cpp:L:C:\nINTAKE_TEST_ISOLATED_" +
                  std::string(request.refused) + " is not a request of this runner's\n" + note);
  }
}

// A test that passes at once but leaves a process behind holding its outputs open: under a time
// limit shorter than the wait for those outputs, the test still passes (it finished), and what
// it left is stopped with its process group.
TEST(Isolation, WhatATestLeavesRunningDoesNotMakeItLate) {
  const Owned owned;
  Launch launch = hostile::suite("escape", {"--test-threads", "1"});
  owned.apply(launch);
  with_env(launch, "INTAKE_TEST_ISOLATE", "1");
  with_env(launch, "INTAKE_TEST_TIMEOUT", "500");
  with_env(launch, "HOSTILE_CASE", "background");
  const hostile::Run r = hostile::run(launch);
  ASSERT_FALSE(r.watchdog_fired);
  EXPECT_EQ(r.status, 101u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(normalise(r.out), hostile::escape_report_with_b_passing());
  EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
}

// An interrupt of the run while a test hangs: what the test wrote so far is in its section, in
// process and isolated (where it is read from the test's process as it comes).
TEST(Isolation, AnInterruptKeepsWhatTheRunningTestWrote) {
  for (const char* isolate : {"0", "1"}) {
    SCOPED_TRACE(isolate);
    const Owned owned;
    Launch launch = hostile::suite("escape", {"--test-threads", "1", "--exact", "b_hostile"});
    owned.apply(launch);
    with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
    with_env(launch, "HOSTILE_CASE", "hang");
    // The test writes its line at once, then never ends.
    launch.interrupt_when = [since = std::chrono::steady_clock::now()] {
      return std::chrono::steady_clock::now() - since > 1500ms;
    };
    launch.interrupt_signal = SIGTERM;
    const hostile::Run r = hostile::run(launch);
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, hostile::killed_by(SIGTERM));
    EXPECT_EQ(r.err, "error: the run was interrupted by SIGTERM while running test b_hostile\n");
    EXPECT_EQ(
        normalise(r.out),
        "\nrunning 1 test\ntest b_hostile ... FAILED\n\nfailures:\n\n---- b_hostile stdout ----\nhanging\n\nerror: "
        "the test was still running when the run was interrupted by SIGTERM\n\n\nfailures:\n    b_hostile\n\ntest "
        "result: FAILED (interrupted by SIGTERM). 0 passed; 1 failed; 0 ignored; 0 measured; 2 filtered out; "
        "finished in N.NNs\n\n");
    EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
  }
}

// A test that moves the current directory, when TMPDIR and the files the run writes after its
// tests start (the JUnit file, the premature-exit file, the history) are named relative to
// where the run started: every file still lands there, the test's home is still removed, and
// the isolated test's result still reaches the parent.
TEST(Isolation, ATestThatMovesTheCurrentDirectoryMovesNoFileOfTheRun) {
  if (std::string(HOSTILE_XMLLINT).empty()) GTEST_SKIP() << "xmllint reads the JUnit document";
  for (const char* isolate : {"0", "1"}) {
    SCOPED_TRACE(isolate);
    const Owned owned;
    const std::filesystem::path scratch(owned.scratch.path());
    const std::filesystem::path elsewhere = scratch / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const auto relative = [](const std::filesystem::path& path) {
      return std::filesystem::relative(path, std::filesystem::current_path()).string();
    };
    Launch launch = hostile::suite("escape", {"--test-threads", "1"});
    owned.apply(launch);
    with_env(launch, "TMPDIR", relative(owned.tmp));
    with_env(launch, "XML_OUTPUT_FILE", relative(scratch / "junit.xml"));
    with_env(launch, "TEST_PREMATURE_EXIT_FILE", relative(scratch / "premature"));
    with_env(launch, "INTAKE_TEST_HISTORY", relative(scratch / "history"));
    with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
    with_env(launch, "HOSTILE_CASE", "chdir");
    with_env(launch, "HOSTILE_MOVE_TO", elsewhere.string());
    const hostile::Run r = hostile::run(launch);
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, 101u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(normalise(r.out), hostile::escape_report_with_b_passing());
    auto junit = platform::read_file((scratch / "junit.xml").string());
    ASSERT_TRUE(junit.ok());
    expect_valid_junit(owned, junit.value());
    EXPECT_TRUE(platform::is_regular_file((scratch / "history").string()));
    EXPECT_FALSE(platform::exists((scratch / "premature").string()));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
  }
}

// A test that starts a zarn in a home of its own, then overflows the stack of a plain thread,
// where no handler of its process can run. Isolated, the parent reports the crash as the
// test's failure, and the watch outside the test's process ends the zarn's group and removes
// the home, writing nothing of its own.
TEST(Isolation, AnUnseenEndOfATestsProcessLeavesNothing) {
  const Owned owned;
  Launch launch = hostile::suite("owning", {"--test-threads", "1"});
  owned.apply(launch);
  with_env(launch, "HOSTILE_END", "owned_overflow");
  with_env(launch, "HOSTILE_OWNERS", "0");
  with_env(launch, "HOSTILE_ZARN_PATH", HOSTILE_ZARN);
  with_env(launch, "INTAKE_TEST_ISOLATE", "1");
  launch.watchdog = 30s;
  const hostile::Run r = hostile::run(launch);
  ASSERT_FALSE(r.watchdog_fired);
  EXPECT_EQ(r.status, 101u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(normalise(r.out), one_segv_report("a_ends_the_run", 0));
  EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
  EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
}

// Four tests that never end (three of them each holding a zarn that never exits, in a home of
// its own) under a 300 ms limit. Isolated, each is stopped with what it started and fails as
// timed out, and the run completes. In process a thread cannot be stopped: the first test to
// pass its limit ends the run, reported with everything known. Either way no home and no
// process is left, and the JUnit document is complete.
TEST(Isolation, TimeLimitsStopATest) {
  if (std::string(HOSTILE_XMLLINT).empty()) GTEST_SKIP() << "xmllint reads the JUnit document";
  const std::string stopped = "the test was stopped after 300 ms, its time limit (INTAKE_TEST_TIMEOUT)";
  std::string isolated_sections;
  for (const char* name : {"a_ends_the_run", "owns_0", "owns_1", "owns_2"}) {
    isolated_sections += std::string("---- ") + name + " stdout ----\n" + report_at(name, stopped) +
                         (std::string(name) == "a_ends_the_run" ? note : "") + "\n";
  }
  struct Case {
    const char* isolate;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"1",
       "\nrunning 4 tests\ntest a_ends_the_run ... FAILED (time limit exceeded)\ntest owns_0 ... FAILED (time limit "
       "exceeded)\ntest owns_1 ... FAILED (time limit exceeded)\ntest owns_2 ... FAILED (time limit exceeded)\n\n"
       "failures (time limit exceeded):\n\n" +
           isolated_sections +
           "\nfailures (time limit exceeded):\n    a_ends_the_run\n    owns_0\n    owns_1\n    owns_2\n\ntest result: "
           "FAILED. 0 passed; 4 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n",
       ""},
      {"0",
       "\nrunning 4 tests\ntest a_ends_the_run ... FAILED (time limit exceeded)\n\nfailures (time limit exceeded):\n\n"
       "---- a_ends_the_run stdout ----\n\nerror: the test was still running after its time limit of 300 ms "
       "(INTAKE_TEST_TIMEOUT); a test cannot be stopped inside the process, so the run ends here "
       "(INTAKE_TEST_ISOLATE=1 stops only the test)\n\n\nfailures (time limit exceeded):\n    a_ends_the_run\n\n"
       "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n",
       "error: the run was stopped: a test ran past its time limit of 300 ms while running test a_ends_the_run\n"},
  };
  for (const Case& c : cases) {
    for (const std::string format : {"pretty", "junit"}) {
      SCOPED_TRACE(std::string(c.isolate) + " / " + format);
      const Owned owned;
      Launch launch = hostile::suite("owning", {"--test-threads", "1", "--format", format, "-Z", "unstable-options"});
      owned.apply(launch);
      with_env(launch, "HOSTILE_END", "hang");
      with_env(launch, "HOSTILE_ZARN_PATH", HOSTILE_ZARN);
      with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
      with_env(launch, "INTAKE_TEST_ISOLATE", c.isolate);
      with_env(launch, "INTAKE_TEST_TIMEOUT", "300");
      launch.watchdog = 30s;
      const hostile::Run r = hostile::run(launch);
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      EXPECT_EQ(r.err, c.err);
      if (format == "pretty") {
        EXPECT_EQ(normalise(r.out), c.out);
      } else {
        expect_valid_junit(owned, r.out);
      }
      EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
      EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
    }
  }
}

}  // namespace
