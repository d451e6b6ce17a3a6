// What the history does to a selection: only the last failures, those first, the longest
// first, and both orders together, each round of a repeated run on its own.

#include "runner/driver/history_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording.hpp"

namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;
using runner::HistoryRecords;
using runner::LastFailed;
using runner::Schedule;

std::vector<runner::TestEntry> table_of(const Names& names) {
  std::vector<runner::TestEntry> table;
  for (const std::string& name : names) table.push_back(driver_test::dynamic_entry(name, driver_test::pass));
  return table;
}

Names names_of(const std::vector<runner::TestEntry>& entries) {
  Names names;
  for (const auto& entry : entries) names.push_back(entry.desc.name);
  return names;
}

// a failed in 5 ms, c failed in 1 ms, d passed in 9 ms, e passed in 5 ms; b and f have no
// record.
const HistoryRecords records{{"a", {true, 5ms}}, {"c", {true, 1ms}}, {"d", {false, 9ms}}, {"e", {false, 5ms}}};
const Names six = {"a", "b", "c", "d", "e", "f"};

TEST(HistoryOrder, OrdersOfTheHistory) {
  struct Case {
    const char* what;
    LastFailed last_failed;
    Schedule schedule;
    std::size_t rounds;
    Names expected;
  };
  const Case cases[] = {
      {"none asked", LastFailed::off, Schedule::normal, 1, six},
      {"only reorders nothing", LastFailed::only, Schedule::normal, 1, six},
      {"failures first", LastFailed::first, Schedule::normal, 1, {"a", "c", "b", "d", "e", "f"}},
      // No record first (in table order), then the longest; a tie keeps the table's order.
      {"longest first", LastFailed::off, Schedule::longest_first, 1, {"b", "f", "d", "a", "e", "c"}},
      {"both", LastFailed::first, Schedule::longest_first, 1, {"a", "c", "b", "f", "d", "e"}},
      {"two rounds",
       LastFailed::first,
       Schedule::normal,
       2,
       {"a", "c", "b", "d", "e", "f", "a", "c", "b", "d", "e", "f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<runner::TestEntry> entries;
    for (std::size_t round = 0; round < c.rounds; ++round) {
      for (auto& entry : table_of(six)) entries.push_back(std::move(entry));
    }
    std::vector<std::size_t> tests;
    for (std::size_t i = 0; i < entries.size(); ++i) tests.push_back(i);
    runner::RunOptions options;
    options.last_failed = c.last_failed;
    options.schedule = c.schedule;
    runner::order_by_history(tests, six.size(), entries, options, records);
    Names order;
    for (std::size_t position : tests) order.push_back(entries[position].desc.name);
    EXPECT_EQ(order, c.expected);
  }
}

// Only the tests that failed last time stay; when none did, all stay and the answer says so.
// Benchmarks to be measured have no verdict and always stay.
TEST(HistoryOrder, OnlyTheLastFailures) {
  struct Case {
    const char* what;
    Names selected;
    bool bench_a_measured;
    bool any_failed;
    Names expected;
  };
  const Case cases[] = {
      {"some failed", six, false, true, {"a", "c"}},
      {"none of these failed", {"b", "d", "e", "f"}, false, false, {"b", "d", "e", "f"}},
      {"nothing selected", {}, false, false, {}},
      {"a measured benchmark stays", {"a", "b"}, true, false, {"a", "b"}},
      {"with a failure, beside it", {"a", "c", "d"}, true, true, {"a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<runner::TestEntry> entries = table_of(c.selected);
    if (c.bench_a_measured) {
      entries.front().fn.kind = runner::TestFn::Kind::dynamic_bench;
    }
    EXPECT_EQ(runner::keep_last_failures(entries, records, c.bench_a_measured), c.any_failed);
    EXPECT_EQ(names_of(entries), c.expected);
  }
}

}  // namespace
