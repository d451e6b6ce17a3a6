// The runner's entry points: the static-table entry and the main routine.

#include <memory>
#include <string>
#include <variant>

#include "platform/args.hpp"
#include "platform/stdio.hpp"
#include "runner/cli/parse.hpp"
#include "runner/driver/abort_hook.hpp"
#include "runner/driver/capture.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/process_end.hpp"
#include "runner/driver/run.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/entry.hpp"
#include "runner/failure.hpp"

namespace runner {

namespace {

// Standard output as a plain byte stream, where no terminal could be opened.
class PlainOutput final : public Terminal {
 public:
  platform::IoStatus write(std::string_view bytes) override {
    return platform::write_all(platform::StdStream::out, bytes);
  }
  platform::IoStatus flush() override { return std::nullopt; }
  platform::Result<bool> set_foreground(TermColor) override { return false; }
  platform::Result<bool> reset() override { return false; }
};

// The reporters of the real program: on standard output, through the terminal layer.
class ConsoleReporters final : public ReporterFactory {
 public:
  std::unique_ptr<Reporter> run_reporter(const RunOptions& options, const ReporterSettings& settings) override {
    ReporterSettings with_colour = settings;
    with_colour.colored = color_wanted(options.color, options.no_capture);
    return make_run_reporter(options.format, output(), with_colour);
  }
  std::unique_ptr<Reporter> listing_reporter(ReportFormat format) override {
    return make_listing_reporter(format, output());
  }

 private:
  Terminal& output() {
    if (!terminal_) terminal_ = open_output_terminal();
    if (!terminal_) terminal_ = std::make_unique<PlainOutput>();
    return *terminal_;
  }

  std::unique_ptr<Terminal> terminal_;
};

void main_routine(const std::vector<std::string>& args, std::vector<TestEntry> entries,
                  const PresetSettings* preset) {
  // 1. The command line.
  ParseOutcome parsed = parse_command_line(args);
  if (auto* help = std::get_if<HelpRequested>(&parsed)) {
    static_cast<void>(platform::write_all(platform::StdStream::out, help->text));
    return;
  }
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    detail::write_direct(platform::StdStream::err, "error: " + error->message + "\n");
    detail::end_process(101);
  }
  if (auto* fatal = std::get_if<FatalSetting>(&parsed)) fail(fatal->message);
  Parsed& record = std::get<Parsed>(parsed);
  if (record.logfile_warning) detail::write_direct(platform::StdStream::err, logfile_warning_text);
  RunOptions& options = record.options;
  if (preset != nullptr) {
    options.show_output = preset->show_output;
    options.abort_on_failure = preset->abort_on_failure;
  }

  // Output the tests write while no capture is asked for still goes straight to the real
  // streams, in order with the report; with capture each test's thread has its own buffer.
  ConsoleReporters reporters;

  // 2. The listing.
  if (options.list) {
    if (auto error = list_tests(options, entries, reporters)) detail::end_with_output_error(*error);
    return;
  }

  // 3. The capture safeguards.
  detail::install_output_routing();
  detail::install_abort_hook();

  // 4. The run.
  DriverConfig config;
  config.reporters = &reporters;
  detail::guard_early_exit(true);
  auto finished = run_tests(options, entries, config);
  detail::guard_early_exit(false);
  detail::remove_abort_hook();

  // 5. How the process ends.
  if (!finished) detail::end_with_output_error(finished.error());
  if (!finished.value()) detail::end_process(101);
}

}  // namespace

void test_main(const std::vector<std::string>& args, std::vector<TestEntry> entries, const PresetSettings* preset) {
  platform::prepare_standard_streams();
  try {
    main_routine(args, std::move(entries), preset);
  } catch (...) {
    // A fatal failure of the runner itself, or anything else that escaped it.
    detail::ExceptionReport report = detail::describe_current_exception();
    detail::end_with_fatal_failure(report.message,
                                   report.has_site ? report.site : std::source_location::current());
  }
}

int test_main_static(int argc, char** argv, const TestEntry* const* table, std::size_t count) {
  platform::prepare_standard_streams();
  platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
  if (arguments.error) {
    detail::end_with_fatal_failure("argument " + std::to_string(arguments.error->index) + " is not valid Unicode: \"" +
                                       arguments.error->lossy + "\"",
                                   std::source_location::current());
  }
  std::vector<TestEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TestEntry& entry = *table[i];
    if (entry.fn.kind != TestFn::Kind::static_test && entry.fn.kind != TestFn::Kind::static_bench) {
      detail::end_with_fatal_failure("non-static test `" + entry.desc.name + "` passed to runner::test_main_static",
                                     std::source_location::current());
    }
    entries.push_back(entry);
  }
  test_main(arguments.args, std::move(entries), nullptr);
  return 0;
}

}  // namespace runner
