/*
 * Picks the time threshold for a test's category from the configured limits.
 */
#include "runner/model/time.hpp"

namespace runner {

TimeThreshold threshold_for(const TimeLimits& limits, Category category) noexcept {
  switch (category) {
    case Category::unit: return limits.unit;
    case Category::integration: return limits.integration;
    case Category::doctest: return limits.doctest;
    case Category::unknown: break;
  }
  // Reached for the unknown category, which has no configured limit and gets these fixed values.
  return TimeThreshold{std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace runner
