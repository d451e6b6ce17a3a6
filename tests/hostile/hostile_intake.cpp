// The intake suite's cases run through the driver's library entry with a long-running warning
// period of HOSTILE_WARNING_MS milliseconds (default 300) instead of a minute, so a test can
// see the warning for a zarn that has not ended. The command line is the runner's; reports go
// to standard output and interrupts end the run as in the real program.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <variant>
#include <vector>

#include "new_alarm_intake.hpp"
#include "platform/args.hpp"
#include "platform/stdio.hpp"
#include "runner/cli/parse.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/output_routing.hpp"
#include "runner/driver/run.hpp"
#include "runner/entry/reporters.hpp"
#include "runner/term/terminal.hpp"

namespace {

class StdoutReporters final : public runner::ReporterFactory {
 public:
  std::unique_ptr<runner::Reporter> run_reporter(const runner::RunOptions& options,
                                                 const runner::ReporterSettings& settings) override {
    return runner::make_run_reporter(options.format, terminal(), settings);
  }
  std::unique_ptr<runner::Reporter> listing_reporter(runner::ReportFormat format) override {
    return runner::make_listing_reporter(format, terminal());
  }

 private:
  runner::Terminal& terminal() {
    if (!terminal_) terminal_ = runner::open_output_terminal(runner::read_terminal_environment());
    return *terminal_;
  }
  std::unique_ptr<runner::Terminal> terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_standard_streams();
  const platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
  auto parsed = runner::parse_command_line(arguments.args);
  auto* record = std::get_if<runner::Parsed>(&parsed);
  if (record == nullptr) return 2;

  std::vector<runner::TestEntry> entries;
  for (const runner::StaticTest* test : intake::test_table) entries.push_back(runner::to_entry(*test));
  runner::detail::install_early_end_notices(false);
  runner::detail::install_output_routing();

  StdoutReporters reporters;
  runner::DriverConfig config;
  config.reporters = &reporters;
  const char* period = std::getenv("HOSTILE_WARNING_MS");
  config.warning_period = std::chrono::milliseconds(period == nullptr ? 300 : std::atol(period));
  auto finished = runner::run_tests(record->options, entries, config);
  if (!finished) return 102;
  return finished.value() ? 0 : 101;
}
