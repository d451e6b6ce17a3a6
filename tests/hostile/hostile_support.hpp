#pragma once
// What the hostile tests share: launching the hostile suite with a clean environment, and
// normalising the parts of an output that change from run to run.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child.hpp"
#include "normalise.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"

namespace hostile {

inline constexpr const char* note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

// The first line of the notice that the watch outside the process writes when the process
// ended where no handler of its own could run; the tests in flight follow.
inline const std::string unseen_end =
    "\nerror: the process ended where none of its handlers could run (a stack overflow on a std::thread, SIGKILL, "
    "_exit or a signal it does not handle)";

// Back-traces off and no terminal variables from the machine running the tests.
inline Launch suite(std::string mode, std::vector<std::string> args) {
  Launch launch;
  launch.program = HOSTILE_SUITE;
  launch.args = std::move(args);
  launch.env = {{"HOSTILE_MODE", std::move(mode)},
                {"INTAKE_BACKTRACE", "0"},
                {"TERM", std::nullopt},
                {"TERMINFO", std::nullopt},
                {"TERMINFO_DIRS", std::nullopt},
                {"MSYSCON", std::nullopt},
                {"INTAKE_TEST_THREADS", std::nullopt},
                {"INTAKE_TEST_NOCAPTURE", std::nullopt},
                {"INTAKE_TEST_HISTORY", std::nullopt},
                {"INTAKE_TEST_LAST_FAILED", std::nullopt},
                {"INTAKE_TEST_SCHEDULE", std::nullopt}};
  return launch;
}

inline Launch& with_env(Launch& launch, std::string name, std::optional<std::string> value) {
  launch.env.emplace_back(std::move(name), std::move(value));
  return launch;
}

// The hostile suite's positions as well as the runner's: what is tested here is the condition,
// not where a check stands.
inline std::string normalise(const std::string& text) {
  return test_support::normalise(text, {.positions_in = {"runner", "tests/hostile"}});
}

// A private temporary directory for the homes of one run (TMPDIR), inside a scratch directory
// that the test removes, and a marker in the environment of every process of the run, so that
// any of them still alive afterwards can be found.
struct Owned {
  platform::TempDir scratch = platform::TempDir::create().value();
  std::string tmp = platform::join_path(scratch.path(), "tmp");
  std::string marker = "HOSTILE_RUN_MARK=" + std::filesystem::path(scratch.path()).filename().string();

  Owned() { std::filesystem::create_directory(tmp); }
  ~Owned() { kill_marked(); }

  Launch& apply(Launch& launch) const {
    launch.env.emplace_back("TMPDIR", tmp);
    launch.env.emplace_back("HOSTILE_RUN_MARK", marker.substr(marker.find('=') + 1));
    return launch;
  }

  std::vector<std::string> left_in_tmp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // The processes whose environment holds the marker, read from /proc; only those of the
  // program `command` when given.
  std::vector<pid_t> marked(const std::string& command = "") const {
    std::vector<pid_t> found;
    const std::string needle = marker + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "environ", std::ios::binary);
      const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (("\0" + environment).find("\0" + needle) == std::string::npos) continue;
      std::string comm;
      if (!command.empty() && !std::getline(std::ifstream(entry.path() / "comm"), comm)) continue;
      if (command.empty() || comm == command) found.push_back(std::stoi(name));
    }
    return found;
  }

  void kill_marked() const {
    for (pid_t pid : marked()) kill(pid, SIGKILL);
  }

  // Every home of the run holds the file its zarn makes once it is running.
  bool all_running(std::size_t homes) const {
    std::size_t ready = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tmp, error)) {
      ready += std::filesystem::exists(entry.path() / "ready", error) ? 1 : 0;
    }
    return ready == homes;
  }
};

// A whole JUnit document, checked against the schema that CI servers read.
inline void expect_valid_junit(const Owned& owned, const std::string& document) {
  const std::string path = platform::join_path(owned.scratch.path(), "report.xml");
  ASSERT_FALSE(platform::write_file(path, document));
  Launch lint;
  lint.program = HOSTILE_XMLLINT;
  lint.args = {"--noout", "--schema", JUNIT_SCHEMA, path};
  const Run read = run(lint);
  EXPECT_EQ(read.status, 0u) << read.err << document;
}

// A failure report of the hostile suite, as normalise() leaves it.
inline std::string report_at(const std::string& name, const std::string& message) {
  return "\nthread '" + name + "' (ID) panicked at tests/hostile/hostile_suite.cpp:L:C:\n" + message + "\n";
}

// The whole pretty report of an escape run (without --show-output) in which b_hostile passes,
// as normalise() leaves it.
inline std::string escape_report_with_b_passing() {
  return "\nrunning 3 tests\ntest a_fails ... FAILED\ntest b_hostile ... ok\ntest c_passes ... ok\n\nfailures:\n\n"
         "---- a_fails stdout ----\na's output\n" +
         report_at("a_fails", "known failure") + note +
         "\n\nfailures:\n    a_fails\n\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered "
         "out; finished in N.NNs\n\n";
}

}  // namespace hostile
