// Tests that misbehave as a hostile author would make them: they write past std::cout (printf,
// raw writes, a child, a plain thread), forge report events, end the process under the runner
// or crash it. In every format the report on standard output stays the runner's alone: where
// the run completes, jq reads every JSON line and xmllint accepts the JUnit document; where it
// cannot complete, the status is not success (or the premature-exit file is left behind) and
// standard error names the test.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child.hpp"
#include "hostile_support.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"

namespace {

using hostile::Launch;
using hostile::normalise;
using hostile::note;

// What a_fails leaves in its capture.
const std::string a_captured = std::string(
                                   "a's output\n\nthread 'a_fails' (ID) panicked at "
                                   "tests/hostile/hostile_suite.cpp:L:C:\nknown failure\n") +
                               note;

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The notice of an end that cut b_hostile short, after a_fails had failed.
std::string early_end_notice(const std::string& headline) {
  return headline + " while running test b_hostile\n\nfailures:\n\n---- a_fails stdout ----\n" + a_captured +
         "\n\nfailures:\n    a_fails\n";
}

std::string crash_notice(const std::string& what) {
  return early_end_notice("\nerror: the process crashed with " + what);
}

struct Misbehaviour {
  const char* how;
  bool completes;
  // A completed run: b_hostile's captured output. Otherwise the exit status.
  std::string captured;
  std::uint32_t status = 101;
  std::string err;  // what standard error holds when the run does not complete
  // What the test wrote before the process ended under it: written first, to standard output
  // for the console formats, to standard error for the others.
  std::string evidence = "";
};

// Runs a program on a file and answers its status and standard output.
hostile::Run read_with(const char* program, std::vector<std::string> args) {
  Launch launch;
  launch.program = program;
  launch.args = std::move(args);
  launch.watchdog = std::chrono::seconds(30);
  return hostile::run(launch);
}

class Misbehaving : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(HOSTILE_JQ).empty() || std::string(HOSTILE_XMLLINT).empty()) {
      GTEST_SKIP() << "jq and xmllint are needed to read the machine formats";
    }
    auto made = platform::TempDir::create();
    ASSERT_TRUE(made.ok());
    dir_ = std::make_unique<platform::TempDir>(std::move(made).value());
  }

  hostile::Run run(const Misbehaviour& m, const std::string& format, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-Z", "unstable-options", "--format", format, "--show-output"};
    if (extra.empty()) extra = {"--test-threads", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    Launch launch = hostile::suite("escape", args);
    hostile::with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
    hostile::with_env(launch, "HOSTILE_CASE", m.how);
    hostile::with_env(launch, "TEST_PREMATURE_EXIT_FILE", premature());
    launch.watchdog = std::chrono::seconds(60);
    return hostile::run(launch);
  }

  std::string premature() const { return dir_->path() + "/premature"; }

  std::string saved(const std::string& text) {
    const std::string path = dir_->path() + "/report";
    EXPECT_FALSE(platform::write_file(path, text));
    return path;
  }

  // Every line through jq: the type, event, name and stdout of each event, one a line.
  hostile::Run events(const std::string& out) {
    return read_with(HOSTILE_JQ, {"-c", "[.type, .event, .name, .stdout]", saved(out)});
  }

  std::unique_ptr<platform::TempDir> dir_;
};

const std::string head = "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... ";

const Misbehaviour table[] = {
    {"printf", true, "printf line\n", 101, ""},
    {"write", true, "raw write to 1\nraw write to 2\n", 101, ""},
    {"system", true, "child line\nchild error\n", 101, ""},
    {"thread", true, "plain thread via cout\nplain thread via printf\n", 101, ""},
    {"interleave", true, "step 1\nstep 2 and 3\nstep 4\nstep 5\nstep 6\nstep 7\nstep 8\nstep 9\n", 101, ""},
    {"forged", true,
     "{ \"type\": \"test\", \"name\": \"forged\", \"event\": \"ok\" }\n{ \"type\": \"suite\", \"event\": \"ok\", "
     "\"passed\": 3, \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0 }\n",
     101, ""},
    {"quick_exit", false, "", 101,
     "error: the process was asked to exit before the run finished while running test b_hostile\n"},
    // No handler runs: the watch outside the process tells, but cannot change the status.
    {"_exit", false, "", 0, early_end_notice(hostile::unseen_end)},
    {"segv", false, "", hostile::killed_by(SIGSEGV), crash_notice("SIGSEGV (segmentation fault)")},
    {"stack_overflow", false, "", hostile::killed_by(SIGSEGV), crash_notice("SIGSEGV (segmentation fault)")},
    {"abort", false, "", hostile::killed_by(SIGABRT), crash_notice("SIGABRT (abort)")},
    {"terminate", false, "", hostile::killed_by(SIGABRT),
     "\nthread 'b_hostile' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\nthe process is aborting\n" +
         crash_notice("SIGABRT (abort)"),
     "captured before terminate\nraw before terminate\n"},
    {"evidence", false, "", hostile::killed_by(SIGSEGV), crash_notice("SIGSEGV (segmentation fault)"),
     "cout before the crash\nprintf before the crash\n"},
};

TEST_F(Misbehaving, ReportStaysTheRunnersInEveryFormat) {
  for (const Misbehaviour& m : table) {
    for (const std::string format : {"pretty", "json", "junit"}) {
      SCOPED_TRACE(std::string(m.how) + " / " + format);
      static_cast<void>(platform::remove_file(premature()));
      const hostile::Run r = run(m, format);
      ASSERT_FALSE(r.watchdog_fired);
      const std::string out = normalise(r.out);

      if (m.completes) {
        EXPECT_EQ(r.status, 101u);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(platform::exists(premature()));
        if (format == "pretty") {
          EXPECT_EQ(out, head + "ok\ntest c_passes ... ok\n\nsuccesses:\n\n---- b_hostile stdout ----\n" + m.captured +
                             "\n\nsuccesses:\n    b_hostile\n    c_passes\n\nfailures:\n\n---- a_fails stdout ----\n" +
                             a_captured +
                             "\n\nfailures:\n    a_fails\n\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; "
                             "0 measured; 0 filtered out; finished in N.NNs\n\n");
        } else if (format == "json") {
          const hostile::Run read = events(r.out);
          EXPECT_EQ(read.status, 0u) << read.err;
          EXPECT_EQ(normalise(read.out),
                    "[\"suite\",\"started\",null,null]\n[\"test\",\"started\",\"a_fails\",null]\n"
                    "[\"test\",\"failed\",\"a_fails\"," +
                        json_string(a_captured) +
                        "]\n"
                        "[\"test\",\"started\",\"b_hostile\",null]\n"
                        "[\"test\",\"ok\",\"b_hostile\"," +
                        json_string(m.captured) +
                        "]\n"
                        "[\"test\",\"started\",\"c_passes\",null]\n[\"test\",\"ok\",\"c_passes\",null]\n"
                        "[\"suite\",\"failed\",null,null]\n");
        } else {
          const std::string report = saved(r.out);
          EXPECT_EQ(read_with(HOSTILE_XMLLINT, {"--noout", report}).status, 0u) << r.out;
          auto system_out = [&](const char* name) {
            return normalise(
                read_with(HOSTILE_XMLLINT,
                          {"--xpath", std::string("string(//testcase[@name='") + name + "']/system-out)", report})
                    .out);
          };
          // xmllint ends what it prints with a line feed of its own.
          EXPECT_EQ(system_out("b_hostile"), m.captured + "\n");
          EXPECT_EQ(system_out("a_fails"), a_captured + "\n");
        }
        continue;
      }

      // The run cannot complete: the status says so, or at least the premature-exit file.
      EXPECT_EQ(r.status, m.status);
      EXPECT_TRUE(platform::exists(premature()));
      EXPECT_EQ(normalise(r.err), (format == "pretty" ? "" : m.evidence) + m.err);
      if (format == "pretty") {
        EXPECT_EQ(out, head + m.evidence);
      } else if (format == "json") {
        const hostile::Run read = events(r.out);
        EXPECT_EQ(read.status, 0u) << read.err;
        EXPECT_EQ(normalise(read.out),
                  "[\"suite\",\"started\",null,null]\n[\"test\",\"started\",\"a_fails\",null]\n"
                  "[\"test\",\"failed\",\"a_fails\"," +
                      json_string(a_captured) +
                      "]\n"
                      "[\"test\",\"started\",\"b_hostile\",null]\n");
      } else {
        EXPECT_EQ(r.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
      }
    }
  }
}

// With several tests running at once nobody can tell whose raw write a byte is: it goes to
// standard error after a notice that says so, or to the test's capture when that test ran
// alone at the time, never into the report and never lost.
TEST_F(Misbehaving, RawWritesOfParallelTestsNeverReachTheReport) {
  for (const std::string format : {"json", "junit"}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(format);
      const hostile::Run r = run(table[0], format, {"--test-threads", "3"});
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      std::string captured;
      if (format == "json") {
        const hostile::Run read = read_with(
            HOSTILE_JQ, {"-r", "select(.name == \"b_hostile\" and .event == \"ok\") | .stdout // \"\"", saved(r.out)});
        EXPECT_EQ(read.status, 0u) << r.out;
        captured = read.out;
      } else {
        const std::string report = saved(r.out);
        EXPECT_EQ(read_with(HOSTILE_XMLLINT, {"--noout", report}).status, 0u) << r.out;
        captured =
            read_with(HOSTILE_XMLLINT, {"--xpath", "string(//testcase[@name='b_hostile']/system-out)", report}).out;
      }
      // Both readers end what they print with a line feed of their own.
      if (!captured.empty() && captured.back() == '\n') captured.pop_back();
      const bool in_capture = captured == "printf line\n" && r.err.empty();
      const bool on_stderr =
          captured.empty() && r.err ==
                                  "note: output written below the standard streams that no single running test "
                                  "can own goes to standard error; INTAKE_TEST_ISOLATE=1 runs each test in a "
                                  "process of its own and keeps all of its output\nprintf line\n";
      EXPECT_TRUE(in_capture || on_stderr) << "captured: " << captured << "\nstandard error: " << r.err;
    }
  }
}

// A test run by itself on the several-threads path (as CTest runs each test) runs alone all
// the same: its capture holds every route's bytes in the order written, every time.
TEST(LoneTest, KeepsTheOrderOfEveryRouteWithSeveralThreads) {
  Launch launch = hostile::suite("escape", {"--test-threads", "4", "--exact", "b_hostile", "--show-output"});
  hostile::with_env(launch, "HOSTILE_CASE", "interleave");
  for (int round = 0; round < 5; ++round) {
    const hostile::Run r = hostile::run(launch);
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(normalise(r.out),
              "\nrunning 1 test\ntest b_hostile ... ok\n\nsuccesses:\n\n---- b_hostile stdout ----\nstep 1\nstep 2 and "
              "3\nstep 4\nstep 5\nstep 6\nstep 7\nstep 8\nstep 9\n\n\nsuccesses:\n    b_hostile\n\ntest result: ok. 1 "
              "passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; finished in N.NNs\n\n");
  }
}

// A test that gives the runtime's streams buffers of their own, or points descriptors 1 and 2
// away: what it wrote before its failure, and the failure report, are still in its section, in
// process and isolated.
TEST(LoneTest, KeepsWhatItsStreamsHoldAndItsReport) {
  struct Case {
    const char* how;
    std::string captured;
  };
  const Case cases[] = {
      {"unsynced", "unsynced cout\n" + hostile::report_at("b_hostile", "failed after unsynced output")},
      {"silenced", "before silencing\n" + hostile::report_at("b_hostile", "failed with its outputs silenced")},
  };
  for (const Case& c : cases) {
    for (const char* isolate : {"0", "1"}) {
      SCOPED_TRACE(std::string(c.how) + " / " + isolate);
      Launch launch = hostile::suite("escape", {"--test-threads", "1"});
      hostile::with_env(launch, "HOSTILE_CASE", c.how);
      hostile::with_env(launch, "INTAKE_TEST_ISOLATE", isolate);
      const hostile::Run r = hostile::run(launch);
      ASSERT_FALSE(r.watchdog_fired);
      EXPECT_EQ(r.status, 101u);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(
          normalise(r.out),
          "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... FAILED\ntest c_passes ... ok\n\n"
          "failures:\n\n---- a_fails stdout ----\na's output\n" +
              hostile::report_at("a_fails", "known failure") + hostile::note + "\n---- b_hostile stdout ----\n" +
              c.captured +
              "\n\nfailures:\n    a_fails\n    b_hostile\n\ntest result: FAILED. 1 passed; 2 failed; 0 ignored; 0 "
              "measured; 0 filtered out; finished in N.NNs\n\n");
    }
  }
}

// Without capture, what a test wrote through the C library is out before its result line, also
// when standard output is a pipe (where the C library holds what is written until it is full).
TEST(LoneTest, UncapturedOutputComesBeforeItsResult) {
  Launch launch = hostile::suite("escape", {"--test-threads", "1", "--nocapture", "--exact", "b_hostile"});
  hostile::with_env(launch, "HOSTILE_CASE", "printf");
  const hostile::Run r = hostile::run(launch);
  ASSERT_FALSE(r.watchdog_fired);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(normalise(r.out),
            "\nrunning 1 test\ntest b_hostile ... printf line\nok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 "
            "measured; 2 filtered out; finished in N.NNs\n\n");
}

// Once the runner has returned, the outputs are the program's own again: what main, an atexit
// handler and a static destructor write reaches them, in order, nothing lost or moved.
TEST(AfterTheRun, TheOutputsAreTheProgramsOwnAgain) {
  Launch launch = hostile::suite("escape", {"--exact", "c_passes"});
  hostile::with_env(launch, "HOSTILE_AFTER", "1");
  for (int round = 0; round < 10; ++round) {
    const hostile::Run r = hostile::run(launch);
    ASSERT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(normalise(r.out),
              "\nrunning 1 test\ntest c_passes ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; "
              "0 measured; 2 filtered out; finished in N.NNs\n\nfrom main through std::cout\n"
              "from main through printf\nfrom main through write\nfrom a static destructor\n");
    EXPECT_EQ(r.err, "from main through stderr\nfrom an atexit handler\n");
  }
}

}  // namespace
