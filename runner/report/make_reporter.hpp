#pragma once
// Creating the reporter for a run or a listing.

#include <cstddef>
#include <memory>
#include <optional>

#include "runner/cli/options.hpp"
#include "runner/driver/reporter.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

struct ReporterSettings {
  bool colored = false;
  bool parallel = false;
  std::size_t name_column = 0;
  std::optional<TimeLimits> time_limits;  // pretty only
};

// The reporter writes through `out`, which outlives it.
std::unique_ptr<Reporter> make_run_reporter(ReportFormat format, Terminal& out, const ReporterSettings& settings);
// pretty for pretty and junit, terse for terse, JSON for json; no colour, column 0.
std::unique_ptr<Reporter> make_listing_reporter(ReportFormat format, Terminal& out);

}  // namespace runner
