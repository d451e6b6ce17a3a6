/*
 * Checks the built-in option table and the rules that validate_option_table enforces. Both tests
 * go through fault_of, which turns the validator's exception into a string.
 */
#include "runner/cli/option_table.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace runner {
namespace {

// Returns the message of a std::logic_error, or "valid" when nothing is thrown. Another kind of
// exception passes through and fails the test.
std::string fault_of(const std::vector<OptionSpec>& rows) {
  try {
    validate_option_table(rows);
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "valid";
}

TEST(OptionTable, BuiltInTableIsValidAndKeepsItsOrder) {
  EXPECT_EQ(fault_of({option_table().begin(), option_table().end()}), "valid");
  ASSERT_EQ(option_table().size(), 24u);
  std::string names;
  // Z has no long name, so its short name stands in for it.
  for (const OptionSpec& s : option_table()) names += std::string(s.long_name.empty() ? s.short_name : s.long_name) + ' ';
  EXPECT_EQ(names,
            "include-ignored ignored force-run-in-process exclude-should-panic test bench list fail-fast "
            "help logfile no-capture test-threads skip quiet exact color format show-output Z "
            "report-time ensure-time shuffle shuffle-seed nocapture ");
  // The help prints every row but the last.
  EXPECT_EQ(help_option_table().size(), 23u);
  EXPECT_EQ(help_option_table().back().long_name, "shuffle-seed");
}

TEST(OptionTable, ProgrammingErrorsAreCaughtBeforeUse) {
  const OptionSpec good{"q", "quiet", "", "Be quiet", false, false};
  EXPECT_EQ(fault_of({good, {"", "xy", "", "two-letter long name", false, false}}), "valid");
  EXPECT_EQ(fault_of({good, {"", "", "", "nameless", false, false}}),
            "option table row 2 (short \"\", long \"\"): an option needs a short or a long name");
  EXPECT_EQ(fault_of({{"ab", "", "", "", false, false}, good}),
            "option table row 1 (short \"ab\", long \"\"): a short name is a single character");
  // Rows are counted from 1, and the repeated second row draws no complaint ahead of row 3.
  EXPECT_EQ(fault_of({good, good, {"", "x", "", "", false, false}}),
            "option table row 3 (short \"\", long \"x\"): a long name has at least two characters");
  // One accented letter, but two bytes in UTF-8, which is too long for a short name.
  EXPECT_EQ(fault_of({{"\xc3\xa9", "accent", "", "", false, false}}),
            "option table row 1 (short \"\xc3\xa9\", long \"accent\"): a short name is a single character");
  // A single byte passes the length rule and then fails the ASCII rule.
  EXPECT_EQ(fault_of({{"\xe9", "latin1", "", "", false, false}}),
            "option table row 1 (short \"\xe9\", long \"latin1\"): a short name is an ASCII character");
  // Long names are measured in characters: these two bytes count as one.
  EXPECT_EQ(fault_of({{"", "\xc3\xa9", "", "", false, false}}),
            "option table row 1 (short \"\", long \"\xc3\xa9\"): a long name has at least two characters");
}

}  // namespace
}  // namespace runner
