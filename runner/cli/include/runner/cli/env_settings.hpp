#pragma once
// The runner's environment settings read during the parse. Each is read only when the parse
// asks for it; a value that is not valid text counts as unset.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "runner/cli/options.hpp"
#include "runner/cli/parse.hpp"

namespace runner {

inline constexpr std::string_view nocapture_variable = "INTAKE_TEST_NOCAPTURE";
inline constexpr std::string_view shuffle_variable = "INTAKE_TEST_SHUFFLE";
inline constexpr std::string_view shuffle_seed_variable = "INTAKE_TEST_SHUFFLE_SEED";
inline constexpr std::string_view time_unit_variable = "INTAKE_TEST_TIME_UNIT";
inline constexpr std::string_view time_integration_variable = "INTAKE_TEST_TIME_INTEGRATION";
inline constexpr std::string_view time_doctest_variable = "INTAKE_TEST_TIME_DOCTEST";
inline constexpr std::string_view isolate_variable = "INTAKE_TEST_ISOLATE";
inline constexpr std::string_view timeout_variable = "INTAKE_TEST_TIMEOUT";
inline constexpr std::string_view retries_variable = "INTAKE_TEST_RETRIES";
inline constexpr std::string_view repeat_variable = "INTAKE_TEST_REPEAT";
inline constexpr std::string_view history_variable = "INTAKE_TEST_HISTORY";
inline constexpr std::string_view last_failed_variable = "INTAKE_TEST_LAST_FAILED";
inline constexpr std::string_view schedule_variable = "INTAKE_TEST_SCHEDULE";
// Bazel's --test_filter, under the name its test protocol passes it.
inline constexpr std::string_view test_filter_variable = "TESTBRIDGE_TEST_ONLY";

// True when set to anything but "0".
bool no_capture_from_env();
bool shuffle_from_env();
bool isolate_from_env();

// None when unset; a fatal setting unless a positive integer (milliseconds).
std::variant<std::optional<std::uint64_t>, FatalSetting> test_timeout_from_env();

// How many more times a failed test runs: 0 when unset; a fatal setting unless a non-negative
// integer.
std::variant<std::uint64_t, FatalSetting> retries_from_env();

// How many times each selected test runs: 1 when unset; a fatal setting unless a positive
// integer.
std::variant<std::uint64_t, FatalSetting> repeat_from_env();

// The history file: none when unset; a fatal setting when empty (no file has that name).
std::variant<std::optional<std::string>, FatalSetting> history_from_env();

// `only` or `first`; off when unset, anything else a fatal setting.
std::variant<LastFailed, FatalSetting> last_failed_from_env();

// `longest-first`; normal when unset, anything else a fatal setting.
std::variant<Schedule, FatalSetting> schedule_from_env();

// What the history settings ask of each other and of the shuffle: the last failures and the
// schedule need a history to read, and an order of the history's excludes the shuffle's
// (`only` keeps tests without ordering them, so it goes with a shuffle). None when they agree.
std::optional<FatalSetting> history_settings_conflict(const RunOptions& options);

// TESTBRIDGE_TEST_ONLY as one more name filter beside those of the command line (matched the
// same way: by substring, or whole with --exact). None when unset or empty: an empty filter
// would select every test, or none with --exact, where an empty --test_filter means no filter.
std::optional<std::string> test_filter_from_env();

// None when unset; a fatal setting when set to something that is not a number.
std::variant<std::optional<std::uint64_t>, FatalSetting> shuffle_seed_from_env();

// "WARN,CRITICAL" in whole milliseconds, read from `variable`'s value.
std::variant<TimeThreshold, FatalSetting> parse_time_threshold(std::string_view variable, std::string_view value);

// The three thresholds in the order unit, integration, documentation; the first fault stops.
std::variant<TimeLimits, FatalSetting> time_limits_from_env(bool ensure_time);

}  // namespace runner
