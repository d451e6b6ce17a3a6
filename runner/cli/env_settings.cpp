/*
 * Turns environment variables into typed run settings. The flag and filter readers cannot fail.
 * The others return either a value, with a default when the variable is unset, or a FatalSetting
 * whose message names the fault. Numbers go through parse_u64, so they share one accepted format,
 * and each reader adds its own range check. Nothing is cached: a call reads its variable again.
 * history_settings_conflict reads no variable, so it is meaningful only once the history,
 * last-failed, schedule and shuffle results are already in the options.
 */
#include "runner/cli/env_settings.hpp"

#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "runner/cli/number.hpp"

namespace runner {
namespace {

// Only the exact text "0" switches a flag off. An empty value, "00" or "false" all switch it on.
bool set_and_not_zero(std::string_view variable) {
  const std::optional<std::string> value = platform::env_text(variable);
  return value.has_value() && *value != "0";
}

// Milliseconds as nanoseconds. Values beyond the ~292 years a nanosecond count can hold are
// clamped instead of overflowing: such a limit is never reached either way.
Duration from_millis(std::uint64_t ms) {
  // With a 64-bit count this is 9223372036854 ms. The check has to come before the conversion
  // below, which multiplies by 1,000,000 and would overflow on anything larger.
  constexpr auto max_ms = static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max() / 1'000'000);
  if (ms > max_ms) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

// `part` is just the faulty side of the comma: for "50,abc" the message quotes abc, not the whole
// value.
FatalSetting not_a_number(std::string_view variable, std::string_view part) {
  return FatalSetting{"Duration value in variable " + std::string(variable) + " is expected to be a number, but got " +
                      std::string(part)};
}

// The fallback applies only to an unset variable. One set to the empty string goes to the parser
// and is refused for lacking a comma.
std::variant<TimeThreshold, FatalSetting> threshold_from_env(std::string_view variable, TimeThreshold fallback) {
  const std::optional<std::string> value = platform::env_text(variable);
  if (!value) return fallback;
  return parse_time_threshold(variable, *value);
}

}  // namespace

bool no_capture_from_env() { return set_and_not_zero(nocapture_variable); }

bool shuffle_from_env() { return set_and_not_zero(shuffle_variable); }

bool isolate_from_env() { return set_and_not_zero(isolate_variable); }

std::variant<std::optional<std::uint64_t>, FatalSetting> test_timeout_from_env() {
  const std::optional<std::string> value = platform::env_text(timeout_variable);
  if (!value) return std::optional<std::uint64_t>{};
  const auto number = parse_u64(*value);
  // "0" parses as a number but fails the second test, so it ends in the same message as "abc".
  // Absence of a limit is expressed only by leaving the variable unset.
  if (const auto* ms = std::get_if<std::uint64_t>(&number); ms != nullptr && *ms > 0) {
    return std::optional<std::uint64_t>{*ms};
  }
  return FatalSetting{std::string(timeout_variable) + " is `" + *value +
                      "`, should be a positive integer (milliseconds)."};
}

std::variant<std::uint64_t, FatalSetting> retries_from_env() {
  const std::optional<std::string> value = platform::env_text(retries_variable);
  if (!value) return std::uint64_t{0};
  const auto number = parse_u64(*value);
  // Zero is accepted here, unlike for the repeat count, and means the same as leaving the variable
  // unset.
  if (const auto* count = std::get_if<std::uint64_t>(&number)) return *count;
  return FatalSetting{std::string(retries_variable) + " is `" + *value + "`, should be a non-negative integer."};
}

std::variant<std::uint64_t, FatalSetting> repeat_from_env() {
  const std::optional<std::string> value = platform::env_text(repeat_variable);
  if (!value) return std::uint64_t{1};
  const auto number = parse_u64(*value);
  if (const auto* count = std::get_if<std::uint64_t>(&number); count != nullptr && *count > 0) return *count;
  return FatalSetting{std::string(repeat_variable) + " is `" + *value + "`, should be a positive integer."};
}

std::optional<std::string> test_filter_from_env() {
  std::optional<std::string> value = platform::env_text(test_filter_variable);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::variant<std::optional<std::uint64_t>, FatalSetting> shuffle_seed_from_env() {
  const std::optional<std::string> value = platform::env_text(shuffle_seed_variable);
  if (!value) return std::optional<std::uint64_t>{};
  const auto number = parse_u64(*value);
  // 0 is a valid seed, which is why "no seed" is an empty optional and not a zero.
  if (const auto* seed = std::get_if<std::uint64_t>(&number)) return std::optional<std::uint64_t>{*seed};
  return FatalSetting{std::string(shuffle_seed_variable) + " is `" + *value + "`, should be a number."};
}

std::variant<std::optional<std::string>, FatalSetting> history_from_env() {
  std::optional<std::string> value = platform::env_text(history_variable);
  if (value && value->empty()) {
    return FatalSetting{std::string(history_variable) + " is ``, should be the path of a file."};
  }
  // Written while tests run: named as the run found it, wherever a test moves the current
  // directory.
  if (value) value = platform::absolute_path(*value);
  return value;
}

std::variant<LastFailed, FatalSetting> last_failed_from_env() {
  const std::optional<std::string> value = platform::env_text(last_failed_variable);
  // Unset is the only way to get `off`. The empty string, "off" and "Only" are all refused, since
  // the comparison is exact.
  if (!value) return LastFailed::off;
  if (*value == "only") return LastFailed::only;
  if (*value == "first") return LastFailed::first;
  return FatalSetting{std::string(last_failed_variable) + " is `" + *value + "`, should be `only` or `first`."};
}

std::variant<Schedule, FatalSetting> schedule_from_env() {
  const std::optional<std::string> value = platform::env_text(schedule_variable);
  if (!value) return Schedule::normal;
  if (*value == "longest-first") return Schedule::longest_first;
  return FatalSetting{std::string(schedule_variable) + " is `" + *value + "`, should be `longest-first`."};
}

std::optional<FatalSetting> history_settings_conflict(const RunOptions& options) {
  // The enum is turned back into its variable's spelling so that messages can quote the setting as
  // the user wrote it. Empty text marks a setting that was not asked for.
  const std::string last_failed = options.last_failed == LastFailed::only    ? "only"
                                  : options.last_failed == LastFailed::first ? "first"
                                                                             : "";
  struct Asked {
    std::string_view variable;
    std::string value;
    bool orders;
  };
  // The schedule row can say `true` outright because an empty value is skipped before `orders` is
  // looked at. When both settings are at fault, the last-failed one is reported, being first.
  const Asked asked[] = {
      {last_failed_variable, last_failed, options.last_failed == LastFailed::first},
      {schedule_variable, options.schedule == Schedule::longest_first ? "longest-first" : "", true},
  };
  for (const Asked& setting : asked) {
    if (setting.value.empty()) continue;
    const std::string named = std::string(setting.variable) + "=" + setting.value;
    if (!options.history) {
      return FatalSetting{named + " needs " + std::string(history_variable) +
                          ", the file of earlier runs it reads, but that is not set."};
    }
    // A seed alone counts as a shuffle, even with `shuffle` false. With a history set, `first`
    // plus a seed of 7 is refused, while `only` plus the same seed passes. `first` together with
    // `longest-first` is not treated as a conflict.
    if (setting.orders && (options.shuffle || options.shuffle_seed)) {
      return FatalSetting{named + " and the shuffle (--shuffle, --shuffle-seed, " + std::string(shuffle_variable) +
                          ", " + std::string(shuffle_seed_variable) +
                          ") each decide the order of the tests; ask for one of them."};
    }
  }
  return std::nullopt;
}

std::variant<TimeThreshold, FatalSetting> parse_time_threshold(std::string_view variable, std::string_view value) {
  // The split is at the first comma, so "1,2,3" yields "1" and "2,3", and the second part is then
  // refused as a number. Blanks are not trimmed: "50, 100" fails on " 100".
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) {
    return FatalSetting{"Duration variable " + std::string(variable) +
                        " expected to have 2 numbers separated by comma, but got " + std::string(value)};
  }
  const std::string_view warn_text = value.substr(0, comma);
  const std::string_view critical_text = value.substr(comma + 1);
  const auto warn = parse_u64(warn_text);
  if (!std::holds_alternative<std::uint64_t>(warn)) return not_a_number(variable, warn_text);
  const auto critical = parse_u64(critical_text);
  if (!std::holds_alternative<std::uint64_t>(critical)) return not_a_number(variable, critical_text);
  // Compared as written, before any clamping could make two different values equal.
  if (std::get<std::uint64_t>(warn) > std::get<std::uint64_t>(critical))
    return FatalSetting{"Test execution warn time should be less or equal to the critical time"};
  // Equal limits are allowed, and clamping keeps their order: two huge values may both become the
  // maximum, but warn never ends up above critical.
  return TimeThreshold{from_millis(std::get<std::uint64_t>(warn)), from_millis(std::get<std::uint64_t>(critical))};
}

std::variant<TimeLimits, FatalSetting> time_limits_from_env(bool ensure_time) {
  TimeLimits limits;
  limits.ensure_time = ensure_time;
  // Each slot points into `limits`, which already holds the default thresholds, so an unset
  // variable writes its own default back.
  for (auto [variable, slot] :
       {std::pair{time_unit_variable, &limits.unit}, std::pair{time_integration_variable, &limits.integration},
        std::pair{time_doctest_variable, &limits.doctest}}) {
    auto threshold = threshold_from_env(variable, *slot);
    // Returning here drops the partly filled `limits`, so a caller never sees a mix of read and
    // unread thresholds.
    if (auto* fatal = std::get_if<FatalSetting>(&threshold)) return std::move(*fatal);
    *slot = std::get<TimeThreshold>(threshold);
  }
  return limits;
}

}  // namespace runner
