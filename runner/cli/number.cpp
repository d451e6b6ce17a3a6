/*
 * Turns decimal text into a 64-bit number or an error kind, and error kinds into message text,
 * without allocating or throwing.
 */
#include "runner/cli/number.hpp"

#include <limits>

namespace runner {

std::string_view number_error_text(NumberError error) noexcept {
  switch (error) {
    case NumberError::empty: return "cannot parse integer from empty string";
    case NumberError::invalid_digit: return "invalid digit found in string";
    case NumberError::too_large: return "number too large to fit in target type";
  }
  return "invalid digit found in string";
}

std::variant<std::uint64_t, NumberError> parse_u64(std::string_view text) noexcept {
  if (text.empty()) return NumberError::empty;
  if (text.front() == '+') text.remove_prefix(1);
  // A lone sign has no digits: that is a bad digit, not an empty value.
  if (text.empty()) return NumberError::invalid_digit;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return NumberError::invalid_digit;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. With value 1844674407370955161, digit 5
    // gives exactly max and passes; digit 6 lowers the bound to ...160 and is refused.
    if (value > (max - digit) / 10) return NumberError::too_large;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace runner
