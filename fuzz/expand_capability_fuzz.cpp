// Capability expansion on any string, parameters and variables: it ends (no loops in the
// language), without undefined behaviour, with bounded output, and the same way twice.
//
// Input: 9 parameters as 4 little-endian bytes each, then one byte whose bits seed the
// variables (bit 0: static, bit 1: dynamic, each filled from the parameters), then the
// capability string.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "fuzz_support.hpp"
#include "runner/term/expand.hpp"

namespace {

// No conversion writes more than the widest field plus a sign, a prefix and 11 octal digits,
// and every "%" sequence takes at least two bytes of the string.
constexpr std::size_t max_output_per_byte = runner::max_format_field + 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::array<std::int32_t, 9> params{};
  const std::size_t given = std::min<std::size_t>(in.size() / 4, params.size());
  for (std::size_t i = 0; i < given; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, in.data() + 4 * i, 4);
    params[i] = static_cast<std::int32_t>(bits);
  }
  in.remove_prefix(4 * given);
  const std::uint8_t seed = fuzz::byte_at(in, 0);
  if (!in.empty()) in.remove_prefix(1);

  runner::CapVariables vars;
  for (std::size_t i = 0; i < 26; ++i) {
    if ((seed & 1) != 0) vars.static_vars[i] = params[i % 9];
    if ((seed & 2) != 0) vars.dynamic_vars[i] = params[(i + 4) % 9];
  }
  const runner::CapVariables start = vars;
  // The number of parameters given matters too (the missing ones are 0).
  const std::size_t count = seed >> 2 & 0xF;
  const std::span<const std::int32_t> passed(params.data(), std::min<std::size_t>(count, params.size()));

  const auto result = runner::expand_capability(in, passed, vars);
  runner::CapVariables again_vars = start;
  const auto again = runner::expand_capability(in, passed, again_vars);
  fuzz::check(result.ok() == again.ok(), "two expansions disagree on success", in);
  if (result.ok()) {
    fuzz::check(result.value() == again.value(), "two expansions differ", in);
    fuzz::check(result.value().size() <= in.size() * max_output_per_byte, "output beyond its bound", in);
  } else {
    fuzz::check(result.error() == again.error(), "two expansions fail differently", in);
    fuzz::check(!result.error().message.empty(), "an error without text", in);
  }
  return 0;
}
