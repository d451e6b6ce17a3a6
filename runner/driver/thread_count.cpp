/*
 * Settles the number of test threads: an explicit option wins, then the environment variable, then
 * the hardware's parallelism.
 */
#include "runner/driver/thread_count.hpp"

#include <string>
#include <variant>

#include "platform/thread.hpp"
#include "runner/cli/number.hpp"
#include "runner/failure.hpp"

namespace runner {

std::uint64_t default_thread_count(const RunEnvironment& environment) {
  // A value not marked valid is passed over like an absent one, while valid text that is zero or
  // no number fails.
  if (const auto& value = environment.test_threads; value && value->valid) {
    const auto number = parse_u64(value->text);
    if (const auto* count = std::get_if<std::uint64_t>(&number); count != nullptr && *count > 0) return *count;
    fail(std::string(test_threads_variable) + " is `" + value->text + "`, should be a positive integer.");
  }
  const unsigned hardware = platform::available_parallelism();
  return hardware == 0 ? 1 : hardware;
}

std::uint64_t run_thread_count(const RunOptions& options, const RunEnvironment& environment) {
  return options.test_threads ? *options.test_threads : default_thread_count(environment);
}

}  // namespace runner
