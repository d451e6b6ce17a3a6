/*
 * Runs parse_u64 over a table of texts and compares each result as a string. Because shown turns
 * numbers and errors alike into text, one column of expectations covers both.
 */
#include "runner/cli/number.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace runner {
namespace {

// get_if gives null when the variant holds an error, and only then is the error read. Numbers come
// back in plain decimal, so "007" shows as "7".
std::string shown(const std::variant<std::uint64_t, NumberError>& r) {
  if (const auto* v = std::get_if<std::uint64_t>(&r)) return std::to_string(*v);
  return std::string(number_error_text(std::get<NumberError>(r)));
}

TEST(NumberFormat, AcceptsOptionalPlusAndDigitsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The largest accepted value is 2^64 - 1. Leading zeros do not count toward overflow, and a lone
  // sign is an invalid digit rather than empty input.
  const Case cases[] = {
      {"0", "0"},
      {"00", "0"},
      {"+0", "0"},
      {"+4", "4"},
      {"007", "7"},
      {"18446744073709551615", "18446744073709551615"},
      {"+18446744073709551615", "18446744073709551615"},
      {"", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
      {"-", "invalid digit found in string"},
      {"-1", "invalid digit found in string"},
      {"++1", "invalid digit found in string"},
      {" 1", "invalid digit found in string"},
      {"1 ", "invalid digit found in string"},
      {"1_000", "invalid digit found in string"},
      {"1,5", "invalid digit found in string"},
      {"0x10", "invalid digit found in string"},
      {"\xd9\xa3", "invalid digit found in string"},  // ARABIC-INDIC DIGIT THREE
      {"18446744073709551616", "number too large to fit in target type"},
      {"99999999999999999999", "number too large to fit in target type"},
      {"000000000000000000000000018446744073709551615", "18446744073709551615"},
      // Read left to right: whichever fault comes first decides.
      {"1x99999999999999999999", "invalid digit found in string"},
      {"99999999999999999999x", "number too large to fit in target type"},
  };
  // The streamed text tells which row failed, as the rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(shown(parse_u64(c.text)), c.expected) << "text: \"" << c.text << '"';
}

}  // namespace
}  // namespace runner
