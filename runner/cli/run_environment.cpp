#include "runner/cli/run_environment.hpp"

#include <utility>

#include "platform/fs.hpp"

namespace runner {

namespace {

// A variable set to the empty string counts as unset here, so callers need to test only for
// presence.
std::optional<std::string> non_empty_text(std::string_view variable) {
  std::optional<std::string> value = platform::env_text(variable);
  if (value && value->empty()) value.reset();
  return value;
}

// Files the run writes after its tests have started are named as the run found them: a test
// that changes the current directory does not move them.
std::optional<std::string> file_path(std::string_view variable) {
  std::optional<std::string> value = non_empty_text(variable);
  if (value) value = platform::absolute_path(*value);
  return value;
}

}  // namespace

RunEnvironment read_run_environment() {
  RunEnvironment environment;
  environment.test_threads = platform::env_get(test_threads_variable);
  environment.total_shards = platform::env_get(total_shards_variable);
  environment.shard_index = platform::env_get(shard_index_variable);
  environment.shard_status_file = platform::env_get(shard_status_file_variable);
  environment.junit_file = file_path(junit_file_variable);
  environment.premature_exit_file = file_path(premature_exit_file_variable);
  const std::optional<platform::EnvValue> backtrace = platform::env_get(backtrace_variable);
  environment.backtrace = backtrace.has_value() && backtrace->text != "0";
  if (std::optional<platform::EnvValue> child = platform::env_get(isolated_test_variable)) {
    environment.isolated_test = std::move(child->text);
  }
  environment.isolated_result = platform::env_text(isolated_result_variable);
  return environment;
}

}  // namespace runner
