#pragma once
// Capability names of the compiled terminal description format, by position in the file.

#include <array>
#include <cstddef>
#include <string_view>

namespace runner {

inline constexpr std::size_t boolean_cap_count = 44;
inline constexpr std::size_t number_cap_count = 39;
inline constexpr std::size_t string_cap_count = 414;

// Short terminfo names ("bw", "colors", "setaf"), in file order.
extern const std::array<std::string_view, boolean_cap_count> boolean_cap_names;
extern const std::array<std::string_view, number_cap_count> number_cap_names;
// Short names, except the 124 positions stored under their long name ("bell", "clr_eol").
extern const std::array<std::string_view, string_cap_count> string_cap_names;

}  // namespace runner
