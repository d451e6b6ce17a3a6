#pragma once
// Expansion of parameterized capability strings (the terminfo "%" language) over signed
// 32-bit values.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runner/term/term_result.hpp"

namespace runner {

struct CapVariables {
  std::array<std::int32_t, 26> static_vars{};   // A-Z
  std::array<std::int32_t, 26> dynamic_vars{};  // a-z
};

// Widths and precisions of formatted writes above this are clamped to it, so a hostile
// description cannot make one conversion allocate without bound.
inline constexpr std::uint64_t max_format_field = 65535;

// Up to nine parameters (more are ignored); missing ones are 0. Division and remainder by 0
// give 0; INT_MIN / -1 gives INT_MIN and INT_MIN % -1 gives 0.
TermResult<std::string> expand_capability(std::string_view cap, std::span<const std::int32_t> params,
                                          CapVariables& vars);

// Expanded bytes without their delays: "$<" then a number (digits with at most one ".") then
// any of "*" and "/", then ">". We never pad, so a delay is nothing to write; a "$<" that does
// not form one stays as text.
std::string drop_delays(std::string_view expanded);

}  // namespace runner
