#pragma once
// The parsed command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/model/time.hpp"

namespace runner {

enum class IgnoredMode : std::uint8_t { normal, include, only };
enum class ColorChoice : std::uint8_t { auto_, always, never };
enum class ReportFormat : std::uint8_t { pretty, terse, json, junit };
// What the history of runs does to the selection: nothing, keep only the tests that failed
// last time, or start those first.
enum class LastFailed : std::uint8_t { off, only, first };
enum class Schedule : std::uint8_t { normal, longest_first };

// The machine formats own standard output: nothing but their document may reach it (text that
// would corrupt it, or forge its events, goes to standard error instead).
constexpr bool format_owns_standard_output(ReportFormat format) noexcept {
  return format == ReportFormat::json || format == ReportFormat::junit;
}

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored_mode = IgnoredMode::normal;
  bool run_tests = true;
  bool run_benchmarks = false;
  bool force_run_in_process = false;
  bool exclude_should_panic = false;
  bool fail_fast = false;
  std::optional<std::string> logfile;
  bool no_capture = false;
  std::optional<std::uint64_t> test_threads;  // never 0
  ColorChoice color = ColorChoice::auto_;
  ReportFormat format = ReportFormat::pretty;
  bool show_output = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeLimits> time_limits;
  bool abort_on_failure = false;
  // Environment settings beyond the command line.
  bool isolate = false;                          // a process per test
  std::optional<std::uint64_t> test_timeout_ms;  // a test still running this long is stopped
  std::uint64_t retries = 0;                     // more runs of a failed test
  std::uint64_t repeat = 1;                      // runs of each selected test
  std::optional<std::string> history;            // the file of earlier runs' outcomes and durations
  LastFailed last_failed = LastFailed::off;      // needs `history`
  Schedule schedule = Schedule::normal;          // needs `history`

  bool operator==(const RunOptions&) const = default;
};

}  // namespace runner
