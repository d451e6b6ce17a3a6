#pragma once
// Durations and the time limits that classify a test's execution time.

#include <chrono>

#include "runner/test.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

struct TimeThreshold {
  Duration warn;
  Duration critical;

  bool operator==(const TimeThreshold&) const = default;
};

struct TimeLimits {
  TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThreshold doctest{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  bool ensure_time = false;

  bool operator==(const TimeLimits&) const = default;
};

// The thresholds that apply to a test of `category`; a test of unknown category gets fixed ones
// (warn at 60 s, critical at 120 s), also for --ensure-time.
TimeThreshold threshold_for(const TimeLimits& limits, Category category) noexcept;

}  // namespace runner
