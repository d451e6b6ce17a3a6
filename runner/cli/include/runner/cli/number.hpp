#pragma once
// The one number format of the command line and the runner's numeric settings:
// an optional leading "+" and one or more ASCII digits, nothing else.

#include <cstdint>
#include <string_view>
#include <variant>

namespace runner {

enum class NumberError : std::uint8_t { empty, invalid_digit, too_large };

// The text that messages quote for each error, e.g. "cannot parse integer from empty string".
std::string_view number_error_text(NumberError error) noexcept;

// Reads the text left to right; the first fault found decides the error.
std::variant<std::uint64_t, NumberError> parse_u64(std::string_view text) noexcept;

}  // namespace runner
