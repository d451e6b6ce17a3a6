/*
 * Turns a report format, a colour choice and an optional JUnit path into a ready reporter. The two
 * factory functions pick a reporter class to write through a terminal the caller supplies;
 * ConsoleReporters supplies its own, opened on first use and owned by it. A reporter it returns
 * writes through that terminal, so the ConsoleReporters object must outlive it.
 */
#include "runner/entry/reporters.hpp"

#include "platform/stdio.hpp"
#include "runner/report/json.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/junit_file.hpp"
#include "runner/report/pretty.hpp"
#include "runner/report/tee.hpp"
#include "runner/report/terse.hpp"

namespace runner {

// Only pretty and terse receive the settings; JSON and JUnit are built without them, so a colour
// choice never reaches those two.
std::unique_ptr<Reporter> make_run_reporter(ReportFormat format, Terminal& out, const ReporterSettings& settings) {
  switch (format) {
    case ReportFormat::pretty: return std::make_unique<PrettyReporter>(out, settings);
    case ReportFormat::terse: return std::make_unique<TerseReporter>(out, settings);
    case ReportFormat::json: return std::make_unique<JsonReporter>(out);
    case ReportFormat::junit: return std::make_unique<JunitReporter>(out);
  }
  return nullptr;
}

std::unique_ptr<Reporter> make_listing_reporter(ReportFormat format, Terminal& out) {
  switch (format) {
    // JUnit has no listing of its own.
    case ReportFormat::pretty:
    case ReportFormat::junit: return std::make_unique<PrettyReporter>(out, ReporterSettings{});
    case ReportFormat::terse: return std::make_unique<TerseReporter>(out, ReporterSettings{});
    case ReportFormat::json: return std::make_unique<JsonReporter>(out);
  }
  return nullptr;
}

bool color_wanted(ColorChoice choice, bool no_capture) {
  switch (choice) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::auto_: break;
  }
  // Left for auto alone: with capture off the answer is false before the terminal is even asked.
  return !no_capture && platform::stdout_is_terminal();
}

std::unique_ptr<Reporter> ConsoleReporters::run_reporter(const RunOptions& options, const ReporterSettings& settings) {
  ReporterSettings with_color = settings;
  // Replaces whatever `colored` the caller passed in; the same value then goes to the choice of
  // terminal.
  with_color.colored = color_wanted(options.color, options.no_capture);
  std::unique_ptr<Reporter> console = make_run_reporter(options.format, output(with_color.colored), with_color);
  // A distributed engine asks for the JUnit document in a file of its choosing, whatever the
  // console shows.
  if (junit_file_)
    return std::make_unique<TeeReporter>(std::move(console), std::make_unique<JunitFileReporter>(*junit_file_));
  return console;
}

std::unique_ptr<Reporter> ConsoleReporters::listing_reporter(ReportFormat format) {
  return make_listing_reporter(format, output(false));
}

// The first call's `colored` settles the terminal; later calls get that one back whatever they ask
// for.
Terminal& ConsoleReporters::output(bool colored) {
  // Only a coloured report ever sets a colour, so only it needs the terminal's description.
  if (!terminal_) terminal_ = colored ? open_output_terminal(terminal_environment_) : open_plain_terminal();
  return *terminal_;
}

}  // namespace runner
