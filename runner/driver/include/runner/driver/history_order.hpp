#pragma once
// What the history of runs does to the selection (after filters and sharding): keep only the
// tests that failed when they last ran, start those first, or start the longest first.

#include <cstddef>
#include <string_view>
#include <vector>

#include "runner/cli/options.hpp"
#include "runner/history/history_text.hpp"
#include "runner/test.hpp"

namespace runner {

// Keeps the tests whose record says they failed; benchmarks to be measured, which the history
// never records, stay. When none of the tests failed, all stay and the answer is false.
bool keep_last_failures(std::vector<TestEntry>& entries, const HistoryRecords& records, bool measure_benchmarks);

// Reorders `tests` (positions into `entries`, round after round of `round_size` positions)
// within each round: with LastFailed::first the tests that failed last time, then the rest;
// with longest-first, inside each of those groups, the tests without a record, then the
// others by decreasing recorded duration. Ties keep their order.
void order_by_history(std::vector<std::size_t>& tests, std::size_t round_size, const std::vector<TestEntry>& entries,
                      const RunOptions& options, const HistoryRecords& records);

// Standard error's line when INTAKE_TEST_LAST_FAILED=only finds no failure among the tests.
inline constexpr std::string_view none_failed_last_time_note =
    "note: no selected test failed when it last ran (INTAKE_TEST_LAST_FAILED=only); running all of them\n";

}  // namespace runner
