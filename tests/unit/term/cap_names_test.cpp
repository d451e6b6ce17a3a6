// Our capability tables against the name arrays the system's terminfo library exports: every
// position must carry that library's short name, or (for the positions we store long) its
// long name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runner/term/cap_names.hpp"

extern "C" {
extern const char* const boolnames[];
extern const char* const numnames[];
extern const char* const strnames[];
extern const char* const strfnames[];
}

namespace runner {
namespace {

TEST(CapNames, BooleansAndNumbersMatchTheSystemLibraryPositionByPosition) {
  for (std::size_t i = 0; i < boolean_cap_count; ++i) {
    EXPECT_EQ(boolean_cap_names[i], boolnames[i]) << "boolean position " << i;
  }
  EXPECT_EQ(boolnames[boolean_cap_count], nullptr) << "the library has more booleans";
  for (std::size_t i = 0; i < number_cap_count; ++i) {
    EXPECT_EQ(number_cap_names[i], numnames[i]) << "number position " << i;
  }
  EXPECT_EQ(numnames[number_cap_count], nullptr) << "the library has more numbers";
}

TEST(CapNames, StringsMatchTheSystemLibraryShortOrLongPositionByPosition) {
  std::set<std::size_t> long_positions;
  for (std::size_t i = 0; i < string_cap_count; ++i) {
    if (string_cap_names[i] == strnames[i]) continue;
    EXPECT_EQ(string_cap_names[i], strfnames[i]) << "string position " << i << " (short name "
                                                 << strnames[i] << ")";
    long_positions.insert(i);
  }
  EXPECT_EQ(strnames[string_cap_count], nullptr) << "the library has more strings";

  EXPECT_EQ(long_positions.size(), 124u);
  for (std::size_t pos : {1u, 6u, 7u}) EXPECT_TRUE(long_positions.contains(pos)) << pos;
  // The names the terminals look up must be short.
  EXPECT_EQ(string_cap_names[39], "sgr0");
  EXPECT_EQ(string_cap_names[131], "sgr");
  EXPECT_EQ(string_cap_names[297], "op");
  EXPECT_EQ(string_cap_names[359], "setaf");
  EXPECT_EQ(string_cap_names[360], "setab");
  EXPECT_EQ(number_cap_names[13], "colors");
}

}  // namespace
}  // namespace runner
