#pragma once
// Shared by the suite's tests: where the programs under test are, and how a case's end is
// observed (its failure, written as "file:line:column: message", or nothing when it passed).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "test_env.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "runner/failure.hpp"

namespace suite_test {

// Paths as the test programs see them (Z:/... under wine), from the build.
inline const std::string kRealZarn = SUITE_TEST_ZARN;
inline const std::string kFakeZarn = SUITE_TEST_FAKE_ZARN;
inline const std::string kLocateProbe = SUITE_TEST_LOCATE_PROBE;
inline const std::string kSuiteSourceFile = SUITE_TEST_SOURCE_FILE;
inline const std::string kExeSuffix = SUITE_TEST_EXE_SUFFIX;

inline constexpr const char* kRunnerVar = "INTAKE_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER";
inline const std::string kUnexpected = "a step gave an error value where a success value was required: ";

// The failure a case ended with, as "tests/new_alarm_intake.cpp:59:5: message"; nullopt
// when it returned.
template <class Body>
std::optional<std::string> run_case(Body&& body) {
  try {
    body();
  } catch (const runner::TestFailure& failure) {
    return std::string(failure.where().file_name()) + ":" + std::to_string(failure.where().line()) + ":" +
           std::to_string(failure.where().column()) + ": " + failure.message();
  }
  return std::nullopt;
}

// The suite file is named with the platform's separator (tests\new_alarm_intake.cpp on Windows).
inline std::string at(int line, int column, const std::string& message) {
  return platform::join_path("tests", "new_alarm_intake.cpp") + ":" + std::to_string(line) + ":" +
         std::to_string(column) + ": " + message;
}

// Clears every INTAKE_BIN_EXE_ variable, so that only what a test sets is seen.
inline void unset_all_bin_exe(test_support::EnvGuard& env) {
  for (const auto& name : platform::env_names_with_prefix("INTAKE_BIN_EXE_")) env.unset(name);
}

inline std::filesystem::path to_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string to_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace suite_test
