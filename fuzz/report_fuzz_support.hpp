#pragma once
// Shared by the JSON and JUnit targets: one test's descriptor, outcome and output, taken from
// a control byte and text fields; and the expected seconds value of a duration.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "runner/model/outcome.hpp"

namespace fuzz {

struct FuzzedTest {
  runner::TestDescriptor desc;
  runner::TestOutcome outcome;
  std::optional<runner::Duration> exec_time;
  std::string captured;
};

inline constexpr runner::TestOutcome::Kind outcome_kinds[] = {
    runner::TestOutcome::Kind::ok,      runner::TestOutcome::Kind::failed,
    runner::TestOutcome::Kind::failed_with_message, runner::TestOutcome::Kind::ignored,
    runner::TestOutcome::Kind::timed_out, runner::TestOutcome::Kind::measured,
};

// control: bits 0-2 outcome, bits 3-4 category, bit 5 exec time, bit 6 ignore message;
// `nanos` the execution time (any non-negative count).
inline FuzzedTest make_test(std::uint8_t control, std::uint64_t nanos, std::string_view name,
                            std::string_view captured, std::string_view message, std::string_view path) {
  FuzzedTest t;
  t.desc.name = std::string(name);
  t.desc.source_path = std::string(path);
  t.desc.category = static_cast<runner::Category>(control >> 3 & 3);
  t.desc.start_line = nanos % 1000;
  t.desc.end_col = nanos;
  if ((control & 0x40) != 0) t.desc.ignore_message = std::string(message);
  t.outcome.kind = outcome_kinds[(control & 7) % std::size(outcome_kinds)];
  if (t.outcome.kind == runner::TestOutcome::Kind::failed_with_message) t.outcome.message = std::string(message);
  if (t.outcome.kind == runner::TestOutcome::Kind::measured) {
    t.outcome.bench.median = runner::Duration(static_cast<std::int64_t>(nanos >> 1));
    t.outcome.bench.spread = runner::Duration(static_cast<std::int64_t>(nanos >> 2));
  }
  // An ignored test has no time and no output, as the driver hands it over.
  if (t.outcome.kind != runner::TestOutcome::Kind::ignored) {
    if ((control & 0x20) != 0) t.exec_time = runner::Duration(static_cast<std::int64_t>(nanos >> 1));
    t.captured = std::string(captured);
  }
  return t;
}

inline std::uint64_t le64(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(byte_at(bytes, at + i)) << (8 * i);
  return value;
}

// Whole seconds converted first, then the nanoseconds over 10^9 added.
inline double expected_seconds(runner::Duration d) {
  const auto count = d.count();
  return static_cast<double>(count / 1'000'000'000) + static_cast<double>(count % 1'000'000'000) / 1e9;
}

// The seconds text must read back to that value and be positional.
inline void check_seconds_text(std::string_view text, runner::Duration d) {
  check(!text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos,
        "seconds not written as plain decimal digits", text);
  check(text.find('.') == std::string_view::npos || text.back() != '0', "seconds with a trailing zero", text);
  const std::string copy(text);
  check(std::strtod(copy.c_str(), nullptr) == expected_seconds(d), "seconds do not read back to the duration", text);
}

}  // namespace fuzz
