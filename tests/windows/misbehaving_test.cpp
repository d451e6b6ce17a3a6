// Tests that misbehave, on Windows: what they write past std::cout (printf, raw writes to the C
// runtime's descriptors, a child started with system()) stays out of the report and lands in
// their capture; a crash (an access violation, abort) names the test on standard error and
// keeps its exit code. (The C runtime of mingw-w64 has no quick_exit.) The hostile suite of tests/hostile, built
// for Windows.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "raw_spawn.hpp"

namespace {

const std::wstring hostile = wintest::wide(INTAKE_HOSTILE_SUITE_EXE);

constexpr const char* note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

std::string normalise(std::string text) {
  static const std::pair<std::regex, std::string> rules[] = {
      {std::regex(R"(' \([0-9]+\) panicked at )"), "' (ID) panicked at "},
      {std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"), "finished in N.NNs"},
      {std::regex(R"((\.cpp):[0-9]+:[0-9]+:)"), "$1:L:C:"},
  };
  for (const auto& [pattern, replacement] : rules) text = std::regex_replace(text, pattern, replacement);
  return text;
}

wintest::RawRun run_case(const char* how) {
  ::SetEnvironmentVariableW(L"HOSTILE_MODE", L"escape");
  ::SetEnvironmentVariableW(L"HOSTILE_CASE", wintest::wide(how).c_str());
  ::SetEnvironmentVariableW(L"INTAKE_BACKTRACE", L"0");
  return wintest::spawn_raw(hostile, L"hostile_suite.exe --test-threads 1 --show-output");
}

const std::string a_captured = std::string(
                                   "a's output\n\nthread 'a_fails' (ID) panicked at "
                                   "tests/hostile/hostile_suite.cpp:L:C:\nknown failure\n") +
                               note;

std::string completed(const std::string& b_captured) {
  return "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... ok\ntest c_passes ... ok\n\nsuccesses:\n\n"
         "---- b_hostile stdout ----\n" +
         b_captured + "\n\nsuccesses:\n    b_hostile\n    c_passes\n\nfailures:\n\n---- a_fails stdout ----\n" +
         a_captured +
         "\n\nfailures:\n    a_fails\n\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; "
         "0 filtered out; finished in N.NNs\n\n";
}

std::string crash_notice(const std::string& what) {
  return "\nerror: the process crashed with " + what +
         " while running test b_hostile\n\nfailures:\n\n---- a_fails stdout ----\n" + a_captured +
         "\n\nfailures:\n    a_fails\n";
}

const std::string cut_short = "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... ";

TEST(WindowsMisbehaving, WritesPastTheRuntimeStreamsStayOutOfTheReport) {
  struct Case {
    const char* how;
    std::string captured;
  };
  const Case cases[] = {
      {"printf", "printf line\n"},
      {"write", "raw write to 1\nraw write to 2\n"},
      // cmd.exe ends its lines with a carriage return, and echoes the blank before a
      // redirection ("echo child error 1>&2").
      {"system", "child line\r\nchild error \r\n"},
      {"thread", "plain thread via cout\nplain thread via printf\n"},
  };
  for (const Case& c : cases) {
    const wintest::RawRun run = run_case(c.how);
    EXPECT_EQ(run.exit_code, 101u) << c.how;
    EXPECT_EQ(normalise(run.out), completed(c.captured)) << c.how;
    EXPECT_EQ(run.err, "") << c.how;
  }
}

TEST(WindowsMisbehaving, EndsThatCannotFinishAreNoSuccess) {
  struct Case {
    const char* how;
    DWORD exit_code;
    std::string err_start;  // what standard error begins with (the system may add its own)
  };
  const Case cases[] = {
      {"segv", EXCEPTION_ACCESS_VIOLATION, crash_notice("exception 0xC0000005 (access violation)")},
      {"abort", 3, crash_notice("SIGABRT (abort)")},
  };
  for (const Case& c : cases) {
    const wintest::RawRun run = run_case(c.how);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.how;
    EXPECT_EQ(normalise(run.out), cut_short) << c.how;
    EXPECT_EQ(normalise(run.err).substr(0, c.err_start.size()), c.err_start) << c.how << "\n" << run.err;
  }
}

// Isolated, however b_hostile's process ends is b_hostile's outcome, with what it wrote in the
// order written, and the run completes: a crash names the exception, an exit its code, a hang
// is stopped at the time limit with its job.
TEST(WindowsMisbehaving, IsolatedEachEndIsItsTestsOutcome) {
  ::SetEnvironmentVariableW(L"INTAKE_TEST_ISOLATE", L"1");
  ::SetEnvironmentVariableW(L"INTAKE_TEST_TIMEOUT", L"2000");
  const auto report = [](const std::string& message) {
    return "\nthread 'b_hostile' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\n" + message + "\n";
  };
  const std::string a_section = "---- a_fails stdout ----\n" + a_captured + "\n";
  const std::string tail = "0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  const auto failed = [&](const std::string& b_captured) {
    return "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... FAILED\ntest c_passes ... ok\n\n"
           "successes:\n\nsuccesses:\n    c_passes\n\nfailures:\n\n" +
           a_section + "---- b_hostile stdout ----\n" + b_captured +
           "\n\nfailures:\n    a_fails\n    b_hostile\n\ntest result: FAILED. 1 passed; 2 failed; " + tail;
  };
  struct Case {
    const char* how;
    std::string out;
  };
  const Case cases[] = {
      {"segv", failed(report("the test's process crashed with exception 0xC0000005 (access violation)"))},
      {"abort", failed(report("the test's process exited with 3 before the test finished"))},
      {"_exit", failed(report("the test's process exited with 0 before the test finished"))},
      // cmd.exe ends its line with a carriage return.
      {"interleave", completed("step 1\nstep 2 and 3\nstep 4\nstep 5\nstep 6\r\nstep 7\nstep 8\nstep 9\n")},
      {"hang",
       "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... FAILED (time limit exceeded)\ntest c_passes ... "
       "ok\n\nsuccesses:\n\nsuccesses:\n    c_passes\n\nfailures:\n\n" +
           a_section +
           "\nfailures:\n    a_fails\n\nfailures (time limit exceeded):\n\n---- b_hostile stdout ----\nhanging\n" +
           report("the test was stopped after 2000 ms, its time limit (INTAKE_TEST_TIMEOUT)") +
           "\n\nfailures (time limit exceeded):\n    b_hostile\n\ntest result: FAILED. 1 passed; 2 failed; " + tail},
  };
  for (const Case& c : cases) {
    const wintest::RawRun run = run_case(c.how);
    EXPECT_EQ(run.exit_code, 101u) << c.how;
    EXPECT_EQ(normalise(run.out), c.out) << c.how;
    EXPECT_EQ(run.err, "") << c.how;
  }
  ::SetEnvironmentVariableW(L"INTAKE_TEST_ISOLATE", nullptr);
  ::SetEnvironmentVariableW(L"INTAKE_TEST_TIMEOUT", nullptr);
}

// A test that moves the current directory, with the JUnit file and the temporary directory
// named relative to where the run started: the file still lands there, the test's home is
// still removed, and isolated, the test's result still reaches the parent.
TEST(WindowsMisbehaving, ATestThatMovesTheCurrentDirectoryMovesNoFileOfTheRun) {
  namespace fs = std::filesystem;
  const fs::path start = fs::current_path();
  const fs::path scratch = fs::temp_directory_path() / ("intake_moves_" + std::to_string(::GetCurrentProcessId()));
  const fs::path elsewhere = scratch / "elsewhere";
  const auto value_of = [](const wchar_t* name) {
    std::wstring value(32767, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
  };
  const std::wstring tmp = value_of(L"TMP");
  const std::wstring temp = value_of(L"TEMP");
  for (const wchar_t* isolate : {L"0", L"1"}) {
    fs::remove_all(scratch);
    fs::create_directories(elsewhere);
    fs::create_directories(scratch / "tmp");
    ASSERT_TRUE(::SetCurrentDirectoryW(scratch.c_str()));
    ::SetEnvironmentVariableW(L"INTAKE_TEST_ISOLATE", isolate);
    ::SetEnvironmentVariableW(L"XML_OUTPUT_FILE", L"junit.xml");
    ::SetEnvironmentVariableW(L"TMP", L"tmp");
    ::SetEnvironmentVariableW(L"TEMP", L"tmp");
    ::SetEnvironmentVariableW(L"HOSTILE_MOVE_TO", elsewhere.c_str());
    const wintest::RawRun run = run_case("chdir");
    for (const wchar_t* name : {L"INTAKE_TEST_ISOLATE", L"XML_OUTPUT_FILE", L"HOSTILE_MOVE_TO"}) {
      ::SetEnvironmentVariableW(name, nullptr);
    }
    ::SetEnvironmentVariableW(L"TMP", tmp.empty() ? nullptr : tmp.c_str());
    ::SetEnvironmentVariableW(L"TEMP", temp.empty() ? nullptr : temp.c_str());
    ::SetCurrentDirectoryW(start.c_str());
    EXPECT_EQ(run.exit_code, 101u) << isolate;
    EXPECT_EQ(normalise(run.out), completed("moved\n")) << isolate;
    EXPECT_EQ(run.err, "") << isolate;
    EXPECT_TRUE(fs::is_regular_file(scratch / "junit.xml")) << isolate;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << isolate;
    EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << isolate;
  }
  fs::remove_all(scratch);
}

}  // namespace
