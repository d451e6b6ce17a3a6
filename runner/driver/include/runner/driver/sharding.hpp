#pragma once
// Splitting one selection over several processes, by the environment protocol that distributed
// test engines and CI matrices speak: TEST_TOTAL_SHARDS and TEST_SHARD_INDEX.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runner/cli/run_environment.hpp"

namespace runner {

struct Shard {
  std::uint64_t index = 0;
  std::uint64_t total = 1;
};

// None when neither variable is set. Anything else that is not a valid pair (one without the
// other, not a number, a total of 0, an index not below the total) is a fatal failure, thrown
// as TestFailure. When sharding is on, the file TEST_SHARD_STATUS_FILE names is created (or
// touched) to tell the engine that this runner shards; failing to is fatal too.
std::optional<Shard> shard_from(const RunEnvironment& environment);

// Keeps the positions of `selected` that are congruent to the shard's index modulo its total,
// in their order: the shards of one selection are disjoint and together complete.
template <class T>
void keep_shard(std::vector<T>& selected, const Shard& shard) {
  std::size_t kept = 0;
  for (std::size_t position = 0; position < selected.size(); ++position) {
    if (position % shard.total == shard.index) {
      if (kept != position) selected[kept] = std::move(selected[position]);
      ++kept;
    }
  }
  selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(kept), selected.end());
}

}  // namespace runner
