#pragma once
// The variables of the protocols the runner speaks with its callers (thread count, shards, the
// JUnit file, the premature-exit file, back-traces, and the parent of an isolated run), read
// once as the process starts and handed down: no later layer asks the environment again, and
// a test that changes a variable changes nothing for the run. Each value is checked where it is
// used, so a bad one fails only the runs that need it (a listing never needs a thread count).

#include <optional>
#include <string>
#include <string_view>

#include "platform/env.hpp"

namespace runner {

inline constexpr std::string_view test_threads_variable = "INTAKE_TEST_THREADS";
inline constexpr std::string_view total_shards_variable = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view shard_index_variable = "TEST_SHARD_INDEX";
inline constexpr std::string_view shard_status_file_variable = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view junit_file_variable = "XML_OUTPUT_FILE";
inline constexpr std::string_view premature_exit_file_variable = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view backtrace_variable = "INTAKE_BACKTRACE";
// Private to an isolated run: the parent names the child's test and its result file.
inline constexpr std::string_view isolated_test_variable = "INTAKE_TEST_ISOLATED_CHILD";
inline constexpr std::string_view isolated_result_variable = "INTAKE_TEST_ISOLATED_RESULT";

struct RunEnvironment {
  // As set, text or not: their errors quote the value.
  std::optional<platform::EnvValue> test_threads;
  std::optional<platform::EnvValue> total_shards;
  std::optional<platform::EnvValue> shard_index;
  std::optional<platform::EnvValue> shard_status_file;
  // Set, valid text and not empty; otherwise none.
  std::optional<std::string> junit_file;
  std::optional<std::string> premature_exit_file;
  // INTAKE_BACKTRACE set and not "0".
  bool backtrace = false;
  // Set, valid text or not: the process is the child of an isolated run.
  std::optional<std::string> isolated_test;
  // Set and valid text.
  std::optional<std::string> isolated_result;
};

RunEnvironment read_run_environment();

}  // namespace runner
