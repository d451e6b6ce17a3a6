// Seconds in reports: fixed decimals rounded from the exact binary value, and the shortest
// round-trip form.

#include "runner/model/seconds.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using runner::Duration;
using namespace std::chrono_literals;

struct FixedCase {
  std::int64_t nanos;
  const char* three;
  const char* two;
};

// Expected texts from the exact decimal value of each double (Python's Decimal as oracle).
TEST(FixedSeconds, RoundsTheExactBinaryValueWithTiesToEven) {
  const FixedCase cases[] = {
      {0, "0.000", "0.00"},
      {62'500'000, "0.062", "0.06"},      // 0.0625 exactly: tie, even digit kept
      {1'500'000, "0.002", "0.00"},       // 0.0015 is a little above the tie
      {125'000'000, "0.125", "0.12"},     // exact tie at two decimals
      {15'000'000, "0.015", "0.01"},      // 0.015 is a little below the tie
      {5'000'000, "0.005", "0.01"},       // 0.005 is a little above the tie
      {845'000'000, "0.845", "0.84"},     // below the tie
      {532'000'000, "0.532", "0.53"},
      {1'270'000'000, "1.270", "1.27"},
      {999'999'999, "1.000", "1.00"},     // carries into the whole seconds
      {4'999'999, "0.005", "0.00"},
      {1'000'500'000, "1.000", "1.00"},   // 1.0005 is a little below the tie
      {10'005'000'000, "10.005", "10.01"},
      {2'000'000'000, "2.000", "2.00"},
      {2'500'000'000, "2.500", "2.50"},
      {3'600'000'000'000, "3600.000", "3600.00"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036.855", "9223372036.85"},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.nanos);
    EXPECT_EQ(runner::fixed_seconds(Duration(c.nanos), 3), c.three);
    EXPECT_EQ(runner::fixed_seconds(Duration(c.nanos), 2), c.two);
  }
}

TEST(FixedSeconds, AppendsAfterExistingText) {
  std::string text = " <";
  runner::append_fixed_seconds(text, 532ms, 3);
  EXPECT_EQ(text, " <0.532");
}

struct ShortestCase {
  std::int64_t nanos;
  const char* text;
};

TEST(ShortestSeconds, ShortestRoundTripDigitsInPositionalForm) {
  const ShortestCase cases[] = {
      {0, "0"},
      {2'000'000'000, "2"},
      {1'500'000, "0.0015"},
      {250'000'000, "0.25"},
      {1, "0.000000001"},
      {100, "0.0000001"},
      {3'600'000'000'000, "3600"},
      {1'270'000'000, "1.27"},
      // The seconds converted first, then the quotient added: 8.96411888 otherwise.
      {8'964'118'880, "8.964118880000001"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036.854776"},
  };
  for (const ShortestCase& c : cases) {
    SCOPED_TRACE(c.nanos);
    EXPECT_EQ(runner::shortest_seconds(Duration(c.nanos)), c.text);
  }
}

TEST(ShortestDecimal, LargeAndTinyValuesNeverTakeAnExponent) {
  EXPECT_EQ(runner::shortest_decimal(1e22), "10000000000000000000000");
  EXPECT_EQ(runner::shortest_decimal(1.5e-7), "0.00000015");
  EXPECT_EQ(runner::shortest_decimal(123456.75), "123456.75");
  EXPECT_EQ(runner::shortest_decimal(-0.5), "-0.5");
  EXPECT_EQ(runner::shortest_decimal(std::numeric_limits<double>::infinity()), "0");
}

TEST(DurationSeconds, AddsTheQuotientToTheConvertedSeconds) {
  EXPECT_EQ(runner::duration_seconds(Duration(8'964'118'880)), 8.0 + 964'118'880 / 1e9);
  EXPECT_NE(runner::duration_seconds(Duration(8'964'118'880)), 8'964'118'880 / 1e9);
}

}  // namespace
