/*
 * Checks how run options narrow a test table and how wide the name column comes out. The selection
 * tests fill a RunOptions, pass it with the three-entry intake table to select_tests, and compare
 * the names or ignore flags that come back. Name lists are compared as vectors, so order counts as
 * well as membership.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording.hpp"
#include "runner/driver/selection.hpp"

namespace {

using Names = std::vector<std::string>;

struct Case {
  const char* label;
  Names filters;
  bool exact;
  Names skip;
  Names expected;
};

Names selected_names(const runner::RunOptions& options, const std::vector<runner::TestEntry>& table) {
  Names names;
  for (const auto& entry : runner::select_tests(options, table)) names.push_back(entry.desc.name);
  return names;
}

TEST(Selection, FiltersExactAndSkip) {
  const Names all = {"message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"};
  // Several filters are alternatives and do not set the order: "stdin", "message" still yields the
  // message entry first. Skip narrows what the filters chose: "body" matches all three, then
  // skipping "stdin" and "message" leaves the positional entry.
  const Case cases[] = {
      {"no filter", {}, false, {}, all},
      {"substring in all", {"body"}, false, {}, all},
      {"two filters", {"stdin", "message"}, false, {}, {"message_file_body_accepted", "stdin_body_accepted"}},
      {"empty filter matches all", {""}, false, {}, all},
      {"exact needs the whole name", {"stdin"}, true, {}, {}},
      {"exact whole name", {"stdin_body_accepted"}, true, {}, {"stdin_body_accepted"}},
      {"skip substring", {}, false, {"rejected"}, {"message_file_body_accepted", "stdin_body_accepted"}},
      {"exact makes skip exact", {}, true, {"rejected"}, all},
      {"filter then skip", {"body"}, false, {"stdin", "message"}, {"positional_mangled_body_rejected"}},
      {"case matters", {"STDIN"}, false, {}, {}},
  };
  const auto table = driver_test::intake_table();
  for (const Case& c : cases) {
    runner::RunOptions options;
    options.filters = c.filters;
    options.exact = c.exact;
    options.skip = c.skip;
    EXPECT_EQ(selected_names(options, table), c.expected) << c.label;
  }
}

TEST(Selection, IgnoredModesAndExpectedFailures) {
  auto table = driver_test::intake_table();
  table[1].desc.ignore = true;
  table[2].desc.expected_failure.kind = runner::ExpectedFailure::Kind::any;

  runner::RunOptions options;
  auto normal = runner::select_tests(options, table);
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_TRUE(normal[1].desc.ignore);

  options.ignored_mode = runner::IgnoredMode::include;
  auto included = runner::select_tests(options, table);
  ASSERT_EQ(included.size(), 3u);
  EXPECT_FALSE(included[1].desc.ignore);

  // Entry 1 is still found as ignored, so `include` cleared the flag in the returned entries and
  // not in the table.
  options.ignored_mode = runner::IgnoredMode::only;
  auto only = runner::select_tests(options, table);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].desc.name, "positional_mangled_body_rejected");
  EXPECT_FALSE(only[0].desc.ignore);

  // Fresh options, because the mode `only` left in the earlier object would narrow the result to
  // the ignored entry.
  runner::RunOptions exclude;
  exclude.exclude_should_panic = true;
  EXPECT_EQ(selected_names(exclude, table), (Names{"message_file_body_accepted", "positional_mangled_body_rejected"}));
}

TEST(Selection, NameColumn) {
  // The names are 26, 32 and 19 bytes long in table order, so 19 is not the longest.
  auto table = driver_test::intake_table();
  // Plain tests only: the last of the equal candidates wins.
  EXPECT_EQ(runner::name_column(table), 19u);
  EXPECT_EQ(runner::name_column({}), 0u);
  // A benchmark entry's name length beats every plain test.
  auto bench = driver_test::dynamic_entry("b", driver_test::pass);
  bench.fn.kind = runner::TestFn::Kind::dynamic_bench;
  // Placed at the front so that the result 1 cannot come from being the last entry.
  table.insert(table.begin(), bench);
  EXPECT_EQ(runner::name_column(table), 1u);
}

}  // namespace
