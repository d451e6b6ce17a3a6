// Hostile conditions end to end: each case runs a built executable as a real child process
// under a watchdog and compares its exit status and whole outputs, once thread ids, times and
// source positions are normalised.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child.hpp"
#include "compiled_file.hpp"
#include "hostile_support.hpp"
#include "normalise.hpp"
#include "platform/fs.hpp"
#include "platform/io_error.hpp"
#include "platform/tempdir.hpp"
#include "source_position.hpp"

namespace {

using hostile::Launch;
using hostile::normalise;
using hostile::note;
using hostile::Owned;
using hostile::Sink;
using hostile::suite;
using hostile::with_env;
using namespace std::chrono_literals;

std::string io_error_line(int code) {
  return "error: io error when listing tests: " + platform::IoError::from_os(code).debug() + "\n";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in the order the pretty report gave their results ("test NAME ... WORD").
std::vector<std::string> result_order(const std::string& out, const std::string& word) {
  std::vector<std::string> names;
  const std::string tail = " ... " + word;
  for (const std::string& line : lines_of(out)) {
    if (line.rfind("test ", 0) == 0 && line.size() > tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      names.push_back(line.substr(5, line.size() - 5 - tail.size()));
    }
  }
  return names;
}

std::string numbered(const char* prefix, int n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", prefix, width, n);
  return text;
}

// --- Many tests -------------------------------------------------------------------------------

// 10,000 tests with capture, each writing one line to each output: every test's captured
// output is its own two lines and nothing else, whatever the thread count.
TEST(Hostile, TenThousandTestsWithCapture) {
  constexpr int count = 10000;
  std::vector<std::string> table;
  for (int i = 0; i < count; ++i) table.push_back(numbered("many_", i, 5));
  for (const char* threads : {"1", "64"}) {
    Launch launch = suite("many", {"--test-threads", threads, "--show-output"});
    launch.watchdog = 300s;
    const auto run = hostile::run(launch);
    ASSERT_FALSE(run.watchdog_fired) << threads;
    EXPECT_EQ(run.status, 0u) << threads;
    EXPECT_EQ(run.err, "") << threads;

    // Results come in finishing order; everything else follows from that order.
    const std::vector<std::string> order = result_order(run.out, "ok");
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, table) << threads;
    if (std::string(threads) == "1") {
      EXPECT_EQ(order, table);
    }

    std::string expected = "\nrunning 10000 tests\n";
    for (const std::string& name : order) expected += "test " + name + " ... ok\n";
    expected += "\nsuccesses:\n\n";
    for (const std::string& name : order) {
      expected += "---- " + name + " stdout ----\nout of " + name + "\nerr of " + name + "\n\n";
    }
    // The closing list of names is sorted, whatever the finishing order.
    expected += "\nsuccesses:\n";
    for (const std::string& name : table) expected += "    " + name + "\n";
    expected +=
        "\ntest result: ok. 10000 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
        "finished in N.NNs\n\n";
    EXPECT_TRUE(normalise(run.out) == expected) << "threads " << threads << ": the report differs";
  }
}

// 100 failing tests on several threads: each failure report in its own test's section, and the
// back-trace note exactly once, in the section of the first test whose report was written.
TEST(Hostile, HundredFailuresCarryOneNote) {
  const auto run = hostile::run(suite("failing", {"--test-threads", "8"}));
  ASSERT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, 101u);
  EXPECT_EQ(run.err, "");
  const std::string out = normalise(run.out);
  const std::vector<std::string> order = result_order(out, "FAILED");
  ASSERT_EQ(order.size(), 100u);

  std::size_t notes = 0;
  std::string with_note;
  for (const std::string& name : order) {
    const std::string report = "---- " + name + " stdout ----\n\nthread '" + name +
                               "' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\nfailure of " + name + "\n";
    if (out.find(report + note) != std::string::npos) ++notes, with_note = name;
  }
  ASSERT_EQ(notes, 1u);

  std::string expected = "\nrunning 100 tests\n";
  for (const std::string& name : order) expected += "test " + name + " ... FAILED\n";
  expected += "\nfailures:\n\n";
  for (const std::string& name : order) {
    expected += "---- " + name + " stdout ----\n\nthread '" + name +
                "' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\nfailure of " + name + "\n";
    if (name == with_note) expected += note;
    expected += "\n";
  }
  std::vector<std::string> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  expected += "\nfailures:\n";
  for (const std::string& name : sorted) expected += "    " + name + "\n";
  expected +=
      "\ntest result: FAILED. 0 passed; 100 failed; 0 ignored; 0 measured; 0 filtered out; "
      "finished in N.NNs\n\n";
  EXPECT_EQ(out, expected);
}

// --- Threads that outlive their test, fail-fast, std::terminate ------------------------------

// Helper threads keep writing after their test ended, through the end of the run and while
// the process exits: the report is untouched by them, nothing reaches the real outputs, and
// the process ends with 0. Repeated, since a fault here shows only now and then.
TEST(Hostile, ThreadsLeftBehindKeepWriting) {
  for (const char* threads : {"1", "8", "8", "8"}) {
    const auto run = hostile::run(suite("leftover", {"--test-threads", threads}));
    ASSERT_FALSE(run.watchdog_fired) << threads;
    EXPECT_EQ(run.status, 0u) << threads;
    EXPECT_EQ(run.err, "") << threads;
    const std::vector<std::string> order = result_order(run.out, "ok");
    std::string expected = "\nrunning 16 tests\n";
    for (const std::string& name : order) expected += "test " + name + " ... ok\n";
    expected +=
        "\ntest result: ok. 16 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
        "finished in N.NNs\n\n";
    EXPECT_EQ(order.size(), 16u) << threads;
    EXPECT_EQ(normalise(run.out), expected) << threads;
  }
}

// Fail-fast while the other tests never end: the run finishes at the first failure and the
// process ends at once, abandoning the hanging tests.
TEST(Hostile, FailFastWhileOthersHang) {
  Launch launch = suite("fail_fast", {"-Z", "unstable-options", "--fail-fast", "--test-threads", "8"});
  with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
  launch.watchdog = 20s;
  const auto run = hostile::run(launch);
  ASSERT_FALSE(run.watchdog_fired) << run.out;
  EXPECT_EQ(run.status, 101u);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(normalise(run.out),
            std::string("\nrunning 8 tests\ntest a_fails ... FAILED\n\nfailures:\n\n---- a_fails stdout ----\n"
                        "\nthread 'a_fails' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\n"
                        "failing while others hang\n") +
                note +
                "\n\nfailures:\n    a_fails\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
                "0 filtered out; finished in N.NNs\n\n");
}

// std::terminate on a thread the test started: the test's captured output (the helper's line
// included) reaches standard output, then the failure report goes to standard error, then the
// process ends abnormally. With no exception and no test of its own, the helper's report names
// the abort hook as its position; the abort that follows names the test that was running.
TEST(Hostile, TerminateOnAHelperThread) {
  const auto run = hostile::run(suite("terminate", {"--test-threads", "1"}));
  ASSERT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, hostile::killed_by(SIGABRT));
  EXPECT_EQ(run.out, "\nrunning 1 test\ntest terminates_on_helper ... before the helper\nhelper about to terminate\n");
  EXPECT_EQ(normalise(run.err),
            std::string("\nthread '<unnamed>' (ID) panicked at runner/driver/abort_hook.cpp:L:C:\n"
                        "the process is aborting\n") +
                note + "\nerror: the process crashed with SIGABRT (abort) while running test terminates_on_helper\n");
}

// A test that ends the process with std::exit(0): the run did not finish, so the process must
// not end with the status of success the test asked for.
TEST(Hostile, TestExitingWithZero) {
  for (const char* threads : {"1", "4"}) {
    const auto run = hostile::run(suite("exits", {"--test-threads", threads}));
    ASSERT_FALSE(run.watchdog_fired) << threads;
    EXPECT_EQ(run.status, 101u) << threads;
    if (threads[0] == '1') {
      EXPECT_EQ(run.out, "\nrunning 2 tests\ntest a_exits_with_zero ... ");
    } else {
      // The other test may have been reported before the exit, wholly or in part (the exit
      // can fall between the pieces of its line).
      const std::string longest = "\nrunning 2 tests\ntest b_passes ... ok\n";
      EXPECT_TRUE(run.out.size() >= 17 && longest.compare(0, run.out.size(), run.out) == 0) << run.out;
    }
    // With four threads the other test may still count as running at the exit.
    const std::string alone =
        "error: the process was asked to exit before the run finished while running test "
        "a_exits_with_zero\n";
    const std::string both =
        "error: the process was asked to exit before the run finished while running tests "
        "a_exits_with_zero, b_passes\n";
    EXPECT_TRUE(run.err == alone || (threads[0] == '4' && run.err == both)) << threads << ": " << run.err;
  }
}

// --- Outputs that cannot be written ----------------------------------------------------------

struct BrokenCase {
  const char* label;
  std::vector<std::string> args;
  Sink out;
  Sink err;
  std::uint32_t status;
  std::string expected_err;
};

// Standard output on /dev/full, into `head -c 10`, closed together with standard error:
// every format, the listing and the help end with the output error line (where standard error
// can take it) and status 101, never a crash or a hang (the help once reported success).
TEST(Hostile, OutputThatCannotBeWritten) {
  const std::vector<std::string> unstable = {"-Z", "unstable-options"};
  auto args = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = unstable;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  const BrokenCase cases[] = {
      {"full pretty", args({"--test-threads", "4"}), Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"full terse", args({"-q"}), Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"full json", args({"--format", "json"}), Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"full junit", args({"--format", "junit"}), Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"full list", args({"--list"}), Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"full list json", args({"--list", "--format", "json"}), Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"full help", {"--help"}, Sink::dev_full, Sink::pipe, 101, io_error_line(ENOSPC)},
      {"closed help", {"--help"}, Sink::closed, Sink::pipe, 101, io_error_line(EBADF)},
      {"head pretty", args({"--show-output"}), Sink::head_10, Sink::pipe, 101, io_error_line(EPIPE)},
      {"head json", args({"--show-output", "--format", "json"}), Sink::head_10, Sink::pipe, 101, io_error_line(EPIPE)},
      {"head junit", args({"--show-output", "--format", "junit"}), Sink::head_10, Sink::pipe, 101,
       io_error_line(EPIPE)},
      {"head list", args({"--list"}), Sink::head_10, Sink::pipe, 101, io_error_line(EPIPE)},
      {"both closed", args({}), Sink::closed, Sink::closed, 101, ""},
      {"full, stderr closed", args({}), Sink::dev_full, Sink::closed, 101, ""},
      {"both full", args({}), Sink::dev_full, Sink::dev_full, 101, ""},
  };
  for (const BrokenCase& c : cases) {
    Launch launch = suite("many", c.args);
    with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
    // Enough output that `head` has long gone before the report ends.
    with_env(launch, "HOSTILE_COUNT", c.out == Sink::head_10 ? "10000" : "20");
    launch.out = c.out;
    launch.err = c.err;
    launch.watchdog = 60s;
    const auto run = hostile::run(launch);
    EXPECT_FALSE(run.watchdog_fired) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.err, c.expected_err) << c.label;
    if (c.out == Sink::head_10) {
      const std::string first = c.args.back() == "json"    ? "{ \"type\": "
                                : c.args.back() == "junit" ? "<?xml vers"
                                                           : "\nrunning 1";
      EXPECT_EQ(run.out, c.args.back() == "--list" ? std::string("many_00000") : first) << c.label;
    }
  }
}

// A test that sets a file-size limit the JUnit file then exceeds: the run says it cannot write
// it, with status 101, as for any output it cannot write, after a report that is complete. A
// write past the limit raises SIGXFSZ, which would end the run without a word.
TEST(Hostile, AFileSizeLimitIsAnOutputError) {
  const Owned owned;
  const std::string junit = platform::join_path(owned.scratch.path(), "junit.xml");
  Launch launch = suite("escape", {"--test-threads", "1"});
  owned.apply(launch);
  with_env(launch, "HOSTILE_CASE", "file_size_limit");
  with_env(launch, "XML_OUTPUT_FILE", junit);
  const auto run = hostile::run(launch);
  ASSERT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, 101u);
  EXPECT_EQ(run.err, io_error_line(EFBIG));
  EXPECT_EQ(normalise(run.out), hostile::escape_report_with_b_passing());
  EXPECT_FALSE(platform::exists(junit));
  EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
}

// Standard error closed: the report on standard output is complete and the status is right,
// whether the run fails, the command line is bad, a setting is fatal or a warning is due.
TEST(Hostile, StandardErrorClosed) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::optional<std::string> threads_variable;
    std::uint32_t status;
    std::string out;
  };
  const std::string failed_run =
      std::string(
          "\nrunning 1 test\ntest fail_000 ... FAILED\n\nfailures:\n\n---- fail_000 stdout ----\n"
          "\nthread 'fail_000' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\nfailure of fail_000\n") +
      note +
      "\n\nfailures:\n    fail_000\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
      "99 filtered out; finished in N.NNs\n\n";
  const Case cases[] = {
      {"failing run", {"--exact", "fail_000"}, std::nullopt, 101, failed_run},
      {"bad option", {"--bogus"}, std::nullopt, 101, ""},
      {"fatal setting", {}, "x", 101, ""},
      {"logfile warning",
       {"--logfile", "/dev/null", "--exact", "fail_000", "--list"},
       std::nullopt,
       0,
       "fail_000: test\n\n1 test, 0 benchmarks\n"},
  };
  for (const Case& c : cases) {
    Launch launch = suite("failing", c.args);
    with_env(launch, "INTAKE_TEST_THREADS", c.threads_variable);
    launch.err = Sink::closed;
    const auto run = hostile::run(launch);
    EXPECT_FALSE(run.watchdog_fired) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(normalise(run.out), c.out) << c.label;
  }
}

// Standard error closed while the log file is open and output is not captured: what the test
// writes to standard error goes nowhere, and the log file holds its result lines only (the
// log file once took the free descriptor 2 and received the test's error output).
TEST(Hostile, StandardErrorClosedKeepsTheLogFileClean) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string log = dir.value().path() + "/run.log";
  Launch launch = suite("many", {"--nocapture", "--test-threads", "1", "--logfile", log});
  with_env(launch, "HOSTILE_COUNT", "1");
  launch.err = Sink::closed;
  const auto run = hostile::run(launch);
  EXPECT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(normalise(run.out),
            "\nrunning 1 test\ntest many_00000 ... out of many_00000\nok\n\ntest result: ok. 1 passed; 0 failed; "
            "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n");
  std::ifstream in(log, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), "ok many_00000\n");
}

// --- Terminal descriptions --------------------------------------------------------------------

class TerminfoDir {
 public:
  TerminfoDir() : dir_(platform::TempDir::create().value()) {}
  std::string root() const { return dir_.path(); }
  // <root>/h/<name>
  std::string entry(const std::string& name) {
    const std::string sub = dir_.path() + "/" + name.substr(0, 1);
    mkdir(sub.c_str(), 0700);
    return sub + "/" + name;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(entry(name), std::ios::binary) << bytes;
  }

 private:
  platform::TempDir dir_;
};

std::string real_description(const char* name) {
  for (const char* dir : {"/lib/terminfo/", "/usr/share/terminfo/"}) {
    std::ifstream in(std::string(dir) + name[0] + "/" + name, std::ios::binary);
    if (in) {
      std::stringstream bytes;
      bytes << in.rdbuf();
      return bytes.str();
    }
  }
  return "";
}

// A run of one passing test with colour forced, through whatever terminal opens.
hostile::Run colored_run(const std::string& terminfo, const std::string& term, bool mintty) {
  Launch launch = suite("many", {"--color", "always", "--test-threads", "1"});
  with_env(launch, "HOSTILE_COUNT", "1");
  with_env(launch, "TERM", term);
  with_env(launch, "TERMINFO", terminfo);
  if (mintty) with_env(launch, "MSYSCON", "mintty.exe");
  launch.watchdog = 30s;
  return hostile::run(launch);
}

const std::string green_ok_run =
    "\nrunning 1 test\ntest many_00000 ... \x1b[32mok\x1b[0m\n\ntest result: \x1b[32mok\x1b[0m. 1 passed; 0 failed; "
    "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
const std::string plain_ok_run =
    "\nrunning 1 test\ntest many_00000 ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; "
    "0 filtered out; finished in N.NNs\n\n";

// A description file that is a device, a directory, a FIFO, truncated, or declares far more
// than it holds: the opening goes on to its next step (the built-in description under mintty,
// else the console stand-in, which writes no colour into a pipe), without blocking.
TEST(Hostile, UnusableTerminalDescriptions) {
  TerminfoDir dir;
  ASSERT_EQ(symlink("/dev/zero", dir.entry("zero").c_str()), 0);
  ASSERT_EQ(mkdir(dir.entry("directory").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(dir.entry("fifo").c_str(), 0600), 0);
  const std::string xterm = real_description("xterm");
  ASSERT_FALSE(xterm.empty());
  dir.write("truncated", xterm.substr(0, xterm.size() / 2));
  runner::testing::CompiledFile huge;
  huge.header = std::array<std::int16_t, 5>{32767, 44, 39, 414, 32767};
  dir.write("huge", huge.bytes());

  for (const char* term : {"zero", "directory", "fifo", "truncated", "huge"}) {
    for (const bool mintty : {true, false}) {
      const auto run = colored_run(dir.root(), term, mintty);
      EXPECT_FALSE(run.watchdog_fired) << term;
      EXPECT_EQ(run.status, 0u) << term;
      EXPECT_EQ(run.err, "") << term;
      EXPECT_EQ(normalise(run.out), mintty ? green_ok_run : plain_ok_run) << term << " mintty " << mintty;
    }
  }
  // TERMINFO itself a device or a FIFO: not a directory, so the next directory is searched.
  for (const std::string& terminfo : {std::string("/dev/zero"), dir.entry("fifo")}) {
    const auto run = colored_run(terminfo, "hostile-none", true);
    EXPECT_FALSE(run.watchdog_fired) << terminfo;
    EXPECT_EQ(normalise(run.out), green_ok_run) << terminfo;
  }
}

// Capability strings that would stop a naive expansion: a width or precision far above what
// any output needs, division and remainder by zero, INT_MIN / -1. The run goes on with the
// defined results; a width too large to read at all is an expansion error, which costs the
// colour change only: the word is written plainly and the run passes.
TEST(Hostile, HostileCapabilityStrings) {
  struct Case {
    const char* label;
    std::string setaf;
    std::string sgr0;
    std::uint32_t status;
    std::string green;  // what "set green" writes
    std::string reset;
  };
  const std::string pad(65534, ' ');
  const std::string zeros(65534, '0');
  const Case cases[] = {
      {"huge width", "\x1b[%p1%99999999d;3%p1%dm", "\x1b[0m", 0, "\x1b[" + pad + "2;32m", "\x1b[0m"},
      {"huge precision", "\x1b[3%p1%.99999999dm", "\x1b[0m", 0, "\x1b[3" + zeros + "2m", "\x1b[0m"},
      {"division by zero", "\x1b[3%p1%{0}%/%{2}%+%dm", "\x1b[%p1%{0}%m%dm", 0, "\x1b[32m", "\x1b[0m"},
      {"INT_MIN / -1", "\x1b[%{2147483647}%{1}%+%{0}%{1}%-%/%d;32m", "\x1b[%{2147483647}%{1}%+%{0}%{1}%-%m%dm", 0,
       "\x1b[-2147483648;32m", "\x1b[0m"},
      {"width past 64 bits", "%p1%99999999999999999999d", "\x1b[0m", 0, "", "\x1b[0m"},
  };
  for (const Case& c : cases) {
    TerminfoDir dir;
    runner::testing::CompiledFile file;
    file.names = "hostile-caps";
    file.number_at(13, 8);
    file.string_at(39, c.sgr0).string_at(359, c.setaf).string_at(360, "\x1b[4%p1%dm");
    dir.write("hostile-caps", file.bytes());
    const auto run = colored_run(dir.root(), "hostile-caps", false);
    EXPECT_FALSE(run.watchdog_fired) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.err, "") << c.label;
    const std::string expected = "\nrunning 1 test\ntest many_00000 ... " + c.green + "ok" + c.reset +
                                 "\n\ntest result: " + c.green + "ok" + c.reset +
                                 ". 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
    EXPECT_TRUE(normalise(run.out) == expected) << c.label << ": output differs";
  }
}

// --- Text that is not UTF-8 -------------------------------------------------------------------

// Runner settings and terminal variables whose values are not valid UTF-8 count as unset; an
// argument that is not is a fatal failure of the main thread.
TEST(Hostile, ValuesThatAreNotUtf8) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::uint32_t status;
    std::string out;
    std::string err;
  };
  const std::string two_ok =
      "\nrunning 2 tests\ntest many_00000 ... ok\ntest many_00001 ... ok\n\ntest result: ok. 2 passed; 0 failed; "
      "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  const Case cases[] = {
      {"thread count", {}, {{"INTAKE_TEST_THREADS", "4\xff"}}, 0, "", ""},
      {"no-capture", {"--test-threads", "1"}, {{"INTAKE_TEST_NOCAPTURE", "\xff"}}, 0, two_ok, ""},
      {"unstable override",
       {"-Z", "unstable-options"},
       {{"INTAKE_UNSTABLE_OPTIONS", "\xfe"}},
       101,
       "",
       "error: the option `Z` is only accepted on a development build\n"},
      {"shuffle seed",
       {"-Z", "unstable-options", "--test-threads", "1"},
       {{"INTAKE_UNSTABLE_OPTIONS", "1"}, {"INTAKE_TEST_SHUFFLE_SEED", "1\xc3"}},
       0,
       two_ok,
       ""},
      {"time variable",
       {"-Z", "unstable-options", "--test-threads", "1", "--report-time"},
       {{"INTAKE_UNSTABLE_OPTIONS", "1"}, {"INTAKE_TEST_TIME_UNIT", "\xff,1"}},
       0,
       "",
       ""},
      {"TERM",
       {"--test-threads", "1", "--color", "always"},
       {{"TERM", "xterm\xff"}, {"MSYSCON", "mintty.exe"}},
       0,
       two_ok,
       ""},
      {"TERMINFO", {"--test-threads", "1"}, {{"TERM", "xterm"}, {"TERMINFO", "/tmp/\xff\xfe"}}, 0, two_ok, ""},
      {"argument",
       {"many_\xff"},
       {},
       101,
       "",
       std::string("\nthread 'main' (ID) panicked at runner/entry/main.cpp:L:C:\n"
                   "argument 1 is not valid Unicode: \"many_\xef\xbf\xbd\"\n") +
           note},
  };
  for (const Case& c : cases) {
    Launch launch = suite("many", c.args);
    with_env(launch, "HOSTILE_COUNT", "2");
    for (const auto& [name, value] : c.env) with_env(launch, name, value);
    const auto run = hostile::run(launch);
    EXPECT_FALSE(run.watchdog_fired) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(normalise(run.err), c.err) << c.label;
    if (!c.out.empty()) {
      EXPECT_EQ(normalise(run.out), c.out) << c.label;
    }
  }
}

// --- A misbehaving zarn -----------------------------------------------------------------------

Launch intake(const std::string& zarn_mode, std::vector<std::string> args) {
  Launch launch;
  launch.program = HOSTILE_INTAKE;
  launch.args = std::move(args);
  launch.env = {{"INTAKE_BIN_EXE_zarn", HOSTILE_ZARN},
                {"HOSTILE_ZARN", zarn_mode},
                {"INTAKE_BACKTRACE", "0"},
                {"TERM", std::nullopt},
                {"MSYSCON", std::nullopt},
                {"HOSTILE_WARNING_MS", "300"}};
  return launch;
}

// Where the first check of stdin_body_accepted stands in the suite file as it is now.
const std::string kStdinSucceededAt =
    "tests/new_alarm_intake.cpp:" + test_support::line_column(HOSTILE_INTAKE_SOURCE, "INTAKE_TEST(stdin_body_accepted,",
                                                              "INTAKE_CHECK(out.status.success()");

// zarn killed by a signal: the case fails and says so with the exit status; the run goes on
// to its end and exits with 101.
TEST(Hostile, ZarnKilledBySignal) {
  const auto run = hostile::run(intake("signal", {"--test-threads", "1", "--exact", "stdin_body_accepted"}));
  ASSERT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, 101u);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(normalise(run.out),
            std::string("\nrunning 1 test\ntest stdin_body_accepted ... FAILED\n\nfailures:\n\n"
                        "---- stdin_body_accepted stdout ----\n"
                        "\nthread 'stdin_body_accepted' (ID) panicked at " +
                        kStdinSucceededAt +
                        ":\n"
                        "expected success; status=ExitStatus(ExitStatus(265)) stdout= stderr=\n") +
                note +
                "\n\nfailures:\n    stdin_body_accepted\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; "
                "0 measured; 2 filtered out; finished in N.NNs\n\n");
}

// zarn still running when the warning is due: the warning comes, once, and the test passes
// when zarn ends.
TEST(Hostile, ZarnSlowPastTheWarning) {
  Launch launch = intake("slow", {"--test-threads", "2", "--exact", "stdin_body_accepted"});
  with_env(launch, "HOSTILE_ZARN_MS", "1500");
  const auto run = hostile::run(launch);
  ASSERT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(normalise(run.out),
            "\nrunning 1 test\ntest stdin_body_accepted has been running for over 60 seconds\n"
            "test stdin_body_accepted ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; "
            "2 filtered out; finished in N.NNs\n\n");
}

// zarn never exiting: the warning is given all the same, once, while the run waits; the
// watchdog's SIGTERM then ends the run, which reports the test it cut short, ends zarn and
// removes its home.
TEST(Hostile, ZarnNeverExiting) {
  const Owned owned;
  Launch launch = intake("hang", {"--test-threads", "2", "--exact", "stdin_body_accepted"});
  owned.apply(launch);
  launch.stop_after_output = "has been running for over 60 seconds\n";
  launch.watchdog = 30s;
  const auto run = hostile::run(launch);
  EXPECT_TRUE(run.watchdog_fired);
  EXPECT_EQ(run.status, hostile::killed_by(SIGTERM));
  // The run finishes its report before the signal ends it: the test it cut short fails.
  EXPECT_EQ(normalise(run.out),
            "\nrunning 1 test\ntest stdin_body_accepted has been running for over 60 seconds\n"
            "test stdin_body_accepted ... FAILED\n\nfailures:\n\n---- stdin_body_accepted stdout ----\n\nerror: the "
            "test was still running when the run was interrupted by SIGTERM\n\n\nfailures:\n    stdin_body_accepted\n\n"
            "test result: FAILED (interrupted by SIGTERM). 0 passed; 1 failed; 0 ignored; 0 measured; 2 filtered out; "
            "finished in N.NNs\n\n");
  EXPECT_EQ(run.err, "error: the run was interrupted by SIGTERM while running test stdin_body_accepted\n");
  EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
  EXPECT_EQ(owned.marked(), std::vector<pid_t>{});
}

// A zarn that exits but leaves a helper holding its standard error (a notifier an alarm tool
// might start): the case reads for the grace period after zarn's exit, no longer, passes on
// what it read, and the run says the output may be incomplete. The helper would hold the
// pipe for a minute; the watchdog is well below that.
TEST(Hostile, ZarnHelperHoldingItsOutput) {
  const Owned owned;
  Launch launch = intake("helper", {"--test-threads", "1", "--exact", "stdin_body_accepted"});
  owned.apply(launch);
  launch.watchdog = 30s;
  const auto run = hostile::run(launch);
  ASSERT_FALSE(run.watchdog_fired);
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.err, std::string("warning: the output of `") + HOSTILE_ZARN +
                         "` may be incomplete: it exited, but a process it started kept its output open, which "
                         "was closed after 2 s\n");
  EXPECT_EQ(normalise(run.out),
            "\nrunning 1 test\ntest stdin_body_accepted ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; "
            "0 measured; 2 filtered out; finished in N.NNs\n\n");
  EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{});
}

// --- Early ends -------------------------------------------------------------------------------

// Every way a run can end before its tests do, while three tests each hold a never-ending zarn
// in a home of their own: the run ends with the status it always had, and leaves neither a
// home in its temporary directory nor a process of its own behind. An interrupt is sent once
// all three zarns are running; it ends the run with the signal's own status and one line that
// names the tests it cut short, after the report has been finished with them as failures and
// a summary that says the run was interrupted. The later rows are hostile:
// what a test, a zarn or the reader of standard error may do to hold the end up or to set off
// the run's hooks where they do not belong; each must still end within the watchdog's bound.
TEST(Hostile, EarlyEndsLeaveNothingBehind) {
  struct Hostile {
    bool ready = false;  // the run is ended once every zarn runs (not after 300 ms)
    Sink err = Sink::pipe;
    bool twice = false;     // the interrupt comes twice
    bool in_crash = false;  // the interrupt comes once the crash has killed the zarns
    std::string zarn = "hang";
    long owners = 3;
    std::optional<std::string> out = std::nullopt;  // standard output, whole, when set; then err too
  };
  struct Case {
    const char* label;
    std::string end;  // HOSTILE_END for the test that ends the run
    std::vector<std::string> args;
    Sink out = Sink::pipe;
    int signal = 0;
    bool group = false;
    std::uint32_t status;
    std::string err;  // compared when not empty
    Hostile hostile{};
  };
  const std::string cut_short = " while running tests a_ends_the_run, owns_0, owns_1, owns_2\n";
  const std::string crashed = "\nerror: the process crashed with ";
  const std::string while_running = cut_short;
  const std::vector<std::string> threads{"--test-threads", "4"};
  const std::vector<std::string> fail_fast{"-Z", "unstable-options", "--fail-fast", "--test-threads", "4"};
  const std::vector<std::string> full_log{"--logfile", "/dev/full", "--test-threads", "4"};
  const std::vector<std::string> many_threads{"--test-threads", "301"};
  // How the fail-fast run reports the test that forked, its child having ended as `how`.
  const auto forked = [](const std::string& how) {
    return "\nrunning 4 tests\ntest a_ends_the_run ... FAILED\n\nfailures:\n\n---- a_ends_the_run stdout ----\n"
           "\nthread 'a_ends_the_run' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\nthe forked child " +
           how + "\n" + note +
           "\n\nfailures:\n    a_ends_the_run\n\ntest result: FAILED. 0 passed; 1 failed; "
           "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  };
  // An interrupt lets the run finish its report: the four tests it cut short are failures with
  // what they wrote, and the summary says what ended the run.
  const auto interrupted = [](const std::string& signal) {
    std::string sections;
    for (const char* name : {"a_ends_the_run", "owns_0", "owns_1", "owns_2"}) {
      sections += std::string("---- ") + name +
                  " stdout ----\n\nerror: the test was still running when the run was "
                  "interrupted by " +
                  signal + "\n\n";
    }
    return "\nrunning 4 tests\ntest a_ends_the_run ... FAILED\ntest owns_0 ... FAILED\ntest owns_1 ... FAILED\n"
           "test owns_2 ... FAILED\n\nfailures:\n\n" +
           sections +
           "\nfailures:\n    a_ends_the_run\n    owns_0\n"
           "    owns_1\n    owns_2\n\ntest result: FAILED (interrupted by " +
           signal +
           "). 0 passed; 4 failed; "
           "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  };
  // A run that hangs, interrupted by `signal` (sent to the runner, or to its whole group).
  const auto interrupt = [&](const char* label, int signal, const std::string& name, bool group) {
    return Case{label,
                "hang",
                threads,
                Sink::pipe,
                signal,
                group,
                hostile::killed_by(signal),
                "error: the run was interrupted by " + name + cut_short,
                {.out = interrupted(name)}};
  };
  const Case cases[] = {
      {"fail-fast with several threads", "fail", fail_fast, Sink::pipe, 0, false, 101u, ""},
      {"report into head", "fail", threads, Sink::head_10, 0, false, 101u, ""},
      // The watch outside the process is stopped: the end waits for it a moment, not for ever.
      {"fail-fast with the watch stopped", "stop_watch", fail_fast, Sink::pipe, 0, false, 101u, ""},
      {"log file on /dev/full", "fail", full_log, Sink::pipe, 0, false, 101u, ""},
      {"std::exit during the run", "exit", threads, Sink::pipe, 0, false, 101u,
       "error: the process was asked to exit before the run finished while running tests a_ends_the_run, owns_0, "
       "owns_1, owns_2\n"},
      {"std::terminate during the run", "terminate", threads, Sink::pipe, 0, false, hostile::killed_by(SIGABRT), ""},
      {"a crash during the run", "segv", threads, Sink::pipe, 0, false, hostile::killed_by(SIGSEGV), ""},
      {"std::abort during the run", "abort", threads, Sink::pipe, 0, false, hostile::killed_by(SIGABRT), ""},
      interrupt("SIGINT to the runner", SIGINT, "SIGINT", false),
      interrupt("SIGINT to the group", SIGINT, "SIGINT", true),
      interrupt("SIGTERM", SIGTERM, "SIGTERM", false),
      interrupt("SIGHUP", SIGHUP, "SIGHUP", false),
      // A forked child's hooks are not the run's: its exit status and its abort are its own,
      // and it neither reports a crash nor ends the run's zarns or removes their homes.
      {"a forked child calls exit(3)",
       "fork_exit",
       fail_fast,
       Sink::pipe,
       0,
       false,
       101u,
       "",
       {.ready = true, .out = forked("exited with 3")}},
      {"a forked child calls abort()",
       "fork_abort",
       fail_fast,
       Sink::pipe,
       0,
       false,
       101u,
       "",
       {.ready = true, .out = forked("was killed by signal " + std::to_string(SIGABRT))}},
      {"a stack overflow on a spawned thread",
       "spawned_overflow",
       threads,
       Sink::pipe,
       0,
       false,
       hostile::killed_by(SIGSEGV),
       crashed + "SIGSEGV (segmentation fault)" + while_running,
       {.ready = true}},
      // A plain thread has no stack to run a handler on (AddressSanitizer gives every thread
      // one): the process dies unseen, and its watch outside ends what it owned and says so.
      {"a stack overflow on a plain thread",
       "plain_overflow",
       threads,
       Sink::pipe,
       0,
       false,
       hostile::killed_by(SIGSEGV),
#ifdef __SANITIZE_ADDRESS__
       crashed + "SIGSEGV (segmentation fault)" + while_running,
#else
       hostile::unseen_end + while_running,
#endif
       {.ready = true}},
      {"SIGQUIT is a crash",
       "hang",
       threads,
       Sink::pipe,
       SIGQUIT,
       false,
       hostile::killed_by(SIGQUIT),
       crashed + "SIGQUIT (quit)" + while_running,
       {.ready = true}},
      {"a crash with standard error full and unread",
       "segv",
       threads,
       Sink::pipe,
       0,
       false,
       hostile::killed_by(SIGSEGV),
       "",
       {.ready = true, .err = Sink::full_pipe}},
      {"SIGINT while a crash ends what it owns",
       "segv",
       threads,
       Sink::pipe,
       SIGINT,
       false,
       hostile::killed_by(SIGSEGV),
       "",
       {.ready = true, .err = Sink::full_pipe, .in_crash = true}},
      {"a second SIGINT while the first is held up",
       "hang",
       threads,
       Sink::pipe,
       SIGINT,
       false,
       hostile::killed_by(SIGINT),
       "",
       {.ready = true, .err = Sink::full_pipe, .twice = true, .out = interrupted("SIGINT")}},
      {"a zarn that left its process group, SIGTERM",
       "hang",
       threads,
       Sink::pipe,
       SIGTERM,
       false,
       hostile::killed_by(SIGTERM),
       "error: the run was interrupted by SIGTERM" + cut_short,
       {.ready = true, .zarn = "leave", .out = interrupted("SIGTERM")}},
      {"a zarn that left its process group, a crash",
       "segv",
       threads,
       Sink::pipe,
       0,
       false,
       hostile::killed_by(SIGSEGV),
       crashed + "SIGSEGV (segmentation fault)" + while_running,
       {.ready = true, .zarn = "leave"}},
      {"a crash with 300 owners",
       "segv",
       many_threads,
       Sink::pipe,
       0,
       false,
       hostile::killed_by(SIGSEGV),
       "",
       {.ready = true, .owners = 300}},
  };
  for (const Case& c : cases) {
    const Owned owned;
    Launch launch = suite("owning", c.args);
    owned.apply(launch);
    with_env(launch, "HOSTILE_END", c.end);
    with_env(launch, "HOSTILE_ZARN_PATH", HOSTILE_ZARN);
    with_env(launch, "HOSTILE_ZARN_MODE", c.hostile.zarn);
    with_env(launch, "HOSTILE_OWNERS", std::to_string(c.hostile.owners));
    // Under AddressSanitizer the leak check at exit cannot stop the world in a child forked from
    // a process with threads, and ends it with status 1: the child's own status is what is read.
    // ThreadSanitizer ends such a child with status 1 of its own accord: the rows cannot be read.
    const bool forks = c.end.rfind("fork_", 0) == 0;
#ifdef __SANITIZE_THREAD__
    if (forks) continue;
#endif
    if (forks) with_env(launch, "ASAN_OPTIONS", "detect_leaks=0");
    if (c.hostile.ready) with_env(launch, "HOSTILE_END_WHEN_READY", "1");
    with_env(launch, "INTAKE_UNSTABLE_OPTIONS", "1");
    launch.out = c.out;
    launch.err = c.hostile.err;
    launch.watchdog = 30s;
    const auto owners = static_cast<std::size_t>(c.hostile.owners);
    if (c.hostile.in_crash) {
      // Once every zarn ran and none is left: the crash is ending them.
      launch.interrupt_when = [&owned, owners, seen = false]() mutable {
        seen = seen || owned.all_running(owners);
        return seen && owned.marked("hostile_zarn").empty();
      };
    } else if (c.signal != 0) {
      launch.interrupt_when = [&owned, owners] { return owned.all_running(owners); };
    }
    launch.interrupt_signal = c.signal;
    launch.interrupt_group = c.group;
    launch.interrupt_twice = c.hostile.twice;
    const auto run = hostile::run(launch);
    EXPECT_FALSE(run.watchdog_fired) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.err;
    if (!c.err.empty() || c.hostile.out) {
      EXPECT_EQ(run.err, c.err) << c.label;
    }
    if (c.hostile.out) {
      EXPECT_EQ(normalise(run.out), *c.hostile.out) << c.label;
    } else if (c.signal != 0 && !c.hostile.in_crash) {
      EXPECT_EQ(run.out, "\nrunning 4 tests\n") << c.label;
    }
    EXPECT_EQ(owned.left_in_tmp(), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(owned.marked(), std::vector<pid_t>{}) << c.label;
  }
}

}  // namespace
