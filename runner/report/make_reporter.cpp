/*
 * Maps a report format to a newly made reporter, owned by the caller, that writes to the given
 * terminal. Runs and listings differ in two ways: a JUnit run gets its own reporter while a JUnit
 * listing shares the pretty one, and listings use fixed plain settings instead of the caller's.
 */
#include "runner/report/make_reporter.hpp"

#include "runner/report/json.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/pretty.hpp"
#include "runner/report/terse.hpp"

namespace runner {

std::unique_ptr<Reporter> make_run_reporter(ReportFormat format, Terminal& out, const ReporterSettings& settings) {
  switch (format) {
    case ReportFormat::pretty:
      return std::make_unique<PrettyReporter>(out, settings.colored, settings.parallel, settings.name_column,
                                              settings.time_limits);
    case ReportFormat::terse:
      return std::make_unique<TerseReporter>(out, settings.colored, settings.parallel, settings.name_column);
    case ReportFormat::json: return std::make_unique<JsonReporter>(out);
    case ReportFormat::junit: return std::make_unique<JunitReporter>(out);
  }
  // Reached only if format holds a value outside the cases above; each case returns.
  return nullptr;
}

std::unique_ptr<Reporter> make_listing_reporter(ReportFormat format, Terminal& out) {
  switch (format) {
    // JUnit has no listing of its own.
    case ReportFormat::pretty:
    case ReportFormat::junit: return std::make_unique<PrettyReporter>(out, false, false, 0, std::nullopt);
    case ReportFormat::terse: return std::make_unique<TerseReporter>(out, false, false, 0);
    case ReportFormat::json: return std::make_unique<JsonReporter>(out);
  }
  return nullptr;
}

}  // namespace runner
