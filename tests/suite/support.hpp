#pragma once
// Shared by the suite's tests: where the programs under test are, and how a case's end is
// observed (its failure, written as "file:line:column: message", or nothing when it passed).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "runner/failure.hpp"
#include "source_position.hpp"
#include "test_env.hpp"

namespace suite_test {

// Paths as the test programs see them (Z:/... under wine), from the build.
inline const std::string kRealZarn = SUITE_TEST_ZARN;
inline const std::string kFakeZarn = SUITE_TEST_FAKE_ZARN;
inline const std::string kLocateProbe = SUITE_TEST_LOCATE_PROBE;
inline const std::string kSuiteSourceFile = SUITE_TEST_SOURCE_FILE;
inline const std::string kExeSuffix = SUITE_TEST_EXE_SUFFIX;

inline constexpr const char* kRunnerVar = "INTAKE_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER";
inline const std::string kUnexpected = "a step gave an error value where a success value was required: ";

// The failure a case ended with, as "tests/new_alarm_intake.cpp:LINE:COLUMN: message"; nullopt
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

// The functions of the suite file, by the start of their definitions.
inline constexpr std::string_view kPrepareHome = "platform::Command cli_command_in_home(";
inline constexpr std::string_view kStdinCase = "INTAKE_TEST(stdin_body_accepted,";
inline constexpr std::string_view kFileCase = "INTAKE_TEST(message_file_body_accepted,";
inline constexpr std::string_view kPositionalCase = "INTAKE_TEST(positional_mangled_body_rejected,";

// The steps and checks of the cases, by the start of their text: the position of a failure is
// where the macro's name stands.
inline constexpr std::string_view kTempDirStep = "INTAKE_OK(platform::TempDir::create())";
inline constexpr std::string_view kLocateStep = "INTAKE_LOCATED(";
inline constexpr std::string_view kRunStep = "INTAKE_SPAWNED(";
inline constexpr std::string_view kSucceededCheck = "INTAKE_CHECK(out.status.success()";
inline constexpr std::string_view kScheduledCheck = R"(INTAKE_CHECK(out.stderr_has("NEW-ALARM-SCHEDULED"))";
inline constexpr std::string_view kFailedCheck = "INTAKE_CHECK(!out.status.success()";
inline constexpr std::string_view kRejectedCheck = R"(INTAKE_CHECK(out.stderr_has("MSYS-mangled"))";

// A failure at the first `step` after the start of `function`, with the position found in the
// suite file as it is now. The file is named with the platform's separator
// (tests\new_alarm_intake.cpp on Windows).
inline std::string at(std::string_view function, std::string_view step, const std::string& message) {
  return platform::join_path("tests", "new_alarm_intake.cpp") + ":" +
         test_support::line_column(kSuiteSourceFile, function, step) + ": " + message;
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
