/*
 * Uses the results of earlier runs to narrow or reorder the tests of this one. keep_last_failures
 * erases entries, while order_by_history leaves them alone and permutes positions that index into
 * them, so positions have to be taken after any erasing. Records are looked up by test name in
 * both.
 */
#include "runner/driver/history_order.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace runner {

namespace {

bool failed_last_time(const HistoryRecords& records, std::string_view name) {
  // A test with no record counts as not failed.
  const auto found = records.find(name);
  return found != records.end() && found->second.failed;
}

}  // namespace

// Returns false and leaves the entries untouched when no test failed last time. A benchmark that
// is to be measured stays in the list, but its own past failure does not count towards that
// answer.
bool keep_last_failures(std::vector<TestEntry>& entries, const HistoryRecords& records, bool measure_benchmarks) {
  const auto stays = [&](const TestEntry& entry) {
    return (measure_benchmarks && entry.fn.is_benchmark()) || failed_last_time(records, entry.desc.name);
  };
  const bool any_failed = std::any_of(entries.begin(), entries.end(), [&](const TestEntry& entry) {
    return !(measure_benchmarks && entry.fn.is_benchmark()) && failed_last_time(records, entry.desc.name);
  });
  if (!any_failed) return false;
  std::erase_if(entries, [&](const TestEntry& entry) { return !stays(entry); });
  return true;
}

void order_by_history(std::vector<std::size_t>& tests, std::size_t round_size, const std::vector<TestEntry>& entries,
                      const RunOptions& options, const HistoryRecords& records) {
  const bool failures_first = options.last_failed == LastFailed::first;
  const bool longest_first = options.schedule == Schedule::longest_first;
  // A round size of zero must leave here, before the division below.
  if ((!failures_first && !longest_first) || round_size == 0) return;
  // The sort key of a position: its round, then its group, then the schedule's rank (a test
  // with no record counts as the longest of all: nobody knows how long it takes). Each looked
  // up once.
  using Key = std::tuple<std::size_t, bool, Duration::rep>;
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(tests.size());
  for (const std::size_t position : tests) {
    const auto found = records.find(entries[position].desc.name);
    const bool known = found != records.end();
    const bool first_group = failures_first && known && found->second.failed;
    const Duration rank = !longest_first ? Duration::zero() : known ? found->second.duration : Duration::max();
    // Smaller keys run first. With a round size of 10, position 13 belongs to round 1 and stays
    // behind all of round 0. False sorts before true, so the failed group is negated to lead, and
    // durations 5 and 2 become -5 and -2 to put the longer first.
    keyed.emplace_back(Key{position / round_size, !first_group, -rank.count()}, position);
  }
  // Only keys are compared, so tests with equal keys keep the order they came in.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) tests[i] = keyed[i].second;
}

}  // namespace runner
