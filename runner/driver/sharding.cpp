/*
 * Turns the shard variables of the environment into a Shard, or nullopt when neither the total nor
 * the index is set. Each value is parsed first and then checked against the other, and a failed
 * check ends in fail with a message naming the variable.
 */
#include "runner/driver/sharding.hpp"

#include <string>
#include <variant>

#include "platform/fs.hpp"
#include "runner/cli/number.hpp"
#include "runner/failure.hpp"

namespace runner {
namespace {

// The value of a shard variable as a number; a value that is not one ends the run.
std::uint64_t shard_number(std::string_view variable, const platform::EnvValue& value) {
  const auto number = parse_u64(value.text);
  if (const auto* n = std::get_if<std::uint64_t>(&number); n != nullptr && value.valid) return *n;
  fail(std::string(variable) + " is `" + value.text + "`, should be a non-negative integer.");
}

}  // namespace

std::optional<Shard> shard_from(const RunEnvironment& environment) {
  const std::optional<platform::EnvValue>& total = environment.total_shards;
  const std::optional<platform::EnvValue>& index = environment.shard_index;
  if (!total && !index) return std::nullopt;
  // Both being absent returned above, so exactly one is set here, and testing total alone tells
  // which.
  if (!total || !index) {
    const std::string_view set = total ? total_shards_variable : shard_index_variable;
    const std::string_view unset = total ? shard_index_variable : total_shards_variable;
    fail(std::string(set) + " is set but " + std::string(unset) + " is not; set both or neither.");
  }
  Shard shard;
  shard.total = shard_number(total_shards_variable, *total);
  shard.index = shard_number(shard_index_variable, *index);
  // Zero is tested first because the range check below would otherwise reject every index and
  // blame the wrong variable.
  if (shard.total == 0) fail(std::string(total_shards_variable) + " is `0`, should be at least 1.");
  // Indices start at 0: a total of 4 accepts 0 to 3.
  if (shard.index >= shard.total) {
    fail(std::string(shard_index_variable) + " is `" + index->text + "`, should be below " +
         std::string(total_shards_variable) + " (`" + total->text + "`).");
  }
  // Touched last, so a rejected total or index leaves no status file behind.
  if (const std::optional<platform::EnvValue>& status = environment.shard_status_file;
      status && !status->text.empty()) {
    if (!status->valid) fail(std::string(shard_status_file_variable) + " is not valid text: `" + status->text + "`");
    if (auto error = platform::touch_file(status->text)) {
      fail("cannot create the shard status file " + status->text + ": " + error->debug());
    }
  }
  return shard;
}

}  // namespace runner
