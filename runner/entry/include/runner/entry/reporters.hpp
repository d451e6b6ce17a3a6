#pragma once
// Choosing and building the reporter of a run or a listing, and whether a run is coloured.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runner/cli/options.hpp"
#include "runner/driver/run.hpp"
#include "runner/model/reporter.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

// The reporter writes through `out`, which outlives it.
std::unique_ptr<Reporter> make_run_reporter(ReportFormat format, Terminal& out, const ReporterSettings& settings);
// pretty for pretty and junit, terse for terse, JSON for json; no colour, column 0.
std::unique_ptr<Reporter> make_listing_reporter(ReportFormat format, Terminal& out);

// always: true; never: false; auto: capture on and standard output a terminal.
bool color_wanted(ColorChoice choice, bool no_capture);

// The reporters of the real program: on standard output, through the terminal that `terminal`
// (TERM and its lookup) and the console choose when the report is coloured, opened when the
// first reporter is made; a run also writes the JUnit document to `junit_file`
// (XML_OUTPUT_FILE) when there is one.
class ConsoleReporters final : public ReporterFactory {
 public:
  ConsoleReporters(std::optional<std::string> junit_file, TerminalEnvironment terminal)
      : junit_file_(std::move(junit_file)), terminal_environment_(std::move(terminal)) {}

  std::unique_ptr<Reporter> run_reporter(const RunOptions& options, const ReporterSettings& settings) override;
  std::unique_ptr<Reporter> listing_reporter(ReportFormat format) override;

 private:
  Terminal& output(bool colored);

  std::optional<std::string> junit_file_;
  TerminalEnvironment terminal_environment_;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace runner
