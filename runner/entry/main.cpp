// The runner's entry points: the static-table entry and the main routine.

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/args.hpp"
#include "platform/stdio.hpp"
#include "runner/cli/parse.hpp"
#include "runner/cli/run_environment.hpp"
#include "runner/declare.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/isolation.hpp"
#include "runner/driver/premature_exit.hpp"
#include "runner/driver/process_end.hpp"
#include "runner/driver/run.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/entry.hpp"
#include "runner/entry/reporters.hpp"
#include "runner/failure.hpp"

namespace runner {

namespace {

void main_routine(const std::vector<std::string>& args, std::vector<TestEntry> entries, const PresetSettings* preset,
                  const RunEnvironment& environment) {
  // The command line: help, a usage error or a bad setting end here.
  ParseOutcome parsed = parse_command_line(args);
  if (auto* help = std::get_if<HelpRequested>(&parsed)) {
    if (auto error = platform::write_all(platform::StdStream::out, help->text)) detail::end_with_output_error(*error);
    return;
  }
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    detail::write_direct(platform::StdStream::err, "error: " + error->message + "\n");
    detail::end_process(101);
  }
  if (auto* fatal = std::get_if<FatalSetting>(&parsed)) fail(fatal->message);
  Parsed& record = std::get<Parsed>(parsed);
  RunOptions& options = record.options;
  if (preset != nullptr) {
    options.show_output = preset->show_output;
    options.abort_on_failure = preset->abort_on_failure;
  }

  // Started again for one test of an isolated run: that test, and the process ends (what the
  // run says about its command line, the parent has said).
  detail::serve_as_isolated_child(options, environment, entries);
  if (record.logfile_warning) detail::write_direct(platform::StdStream::err, logfile_warning_text);

  // Output the tests write while no capture is asked for still goes straight to the real
  // streams, in order with the report; with capture each test's thread has its own buffer.
  ConsoleReporters reporters(environment.junit_file, read_terminal_environment());

  // A listing runs nothing.
  if (options.list) {
    if (auto error = list_tests(options, entries, reporters)) detail::end_with_output_error(*error);
    return;
  }

  // The run; the driver puts the guard that keeps the report safe from the tests around it.
  DriverConfig config;
  config.reporters = &reporters;
  config.command_line.assign(args.begin() + (args.empty() ? 0 : 1), args.end());
  config.environment = environment;
  config.guard = true;
  const platform::Result<bool> finished = run_tests(options, std::move(entries), config);

  // How the process ends.
  if (!finished) detail::end_with_output_error(finished.error());
  if (!finished.value()) detail::end_process(101);
}

// The table's order is the run's order and a name is how a test is selected, reported and
// registered with CTest: a repeated name or a table out of byte order is a mistake of the
// suite's, stopped before anything runs.
void check_table(const std::vector<TestEntry>& entries) {
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const std::string& earlier = entries[i - 1].desc.name;
    const std::string& later = entries[i].desc.name;
    if (earlier == later) {
      detail::end_with_fatal_failure("the test table names `" + later + "` twice; every test needs a name of its own",
                                     SourcePosition::current());
    }
    if (later < earlier) {
      detail::end_with_fatal_failure("the test table is not in byte order of the names: `" + earlier +
                                         "` stands before `" + later + "`",
                                     SourcePosition::current());
    }
  }
}

// The process arguments as text; an argument that is not text ends the process.
std::vector<std::string> process_arguments(int argc, char** argv) {
  platform::prepare_standard_streams();
  platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
  if (arguments.error) {
    detail::end_with_fatal_failure("argument " + std::to_string(arguments.error->index) + " is not valid Unicode: \"" +
                                       arguments.error->lossy + "\"",
                                   SourcePosition::current());
  }
  return std::move(arguments.args);
}

}  // namespace

void test_main(const std::vector<std::string>& args, std::vector<TestEntry> entries, const PresetSettings* preset) {
  platform::prepare_standard_streams();
  const RunEnvironment environment = read_run_environment();
  detail::enable_backtraces(environment.backtrace);
  check_table(entries);
  // The file is the parent's to keep, not a process it started for one test.
  if (!environment.isolated_test) detail::create_premature_exit_file(environment.premature_exit_file);
  try {
    main_routine(args, std::move(entries), preset, environment);
    detail::remove_premature_exit_file();
  } catch (...) {
    // A fatal failure of the runner itself, or anything else that escaped it.
    detail::ExceptionReport report = detail::describe_current_exception();
    detail::end_with_fatal_failure(report.message, report.has_site ? report.site : SourcePosition::current());
  }
}

int test_main_static(int argc, char** argv, const TestEntry* const* table, std::size_t count) {
  std::vector<std::string> args = process_arguments(argc, argv);
  std::vector<TestEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TestEntry& entry = *table[i];
    if (entry.fn.kind != TestFn::Kind::static_test && entry.fn.kind != TestFn::Kind::static_bench) {
      detail::end_with_fatal_failure("non-static test `" + entry.desc.name + "` passed to runner::test_main_static",
                                     SourcePosition::current());
    }
    entries.push_back(entry);
  }
  test_main(args, std::move(entries), nullptr);
  return 0;
}

int test_main(int argc, char** argv, std::vector<TestEntry> entries) {
  std::vector<std::string> args = process_arguments(argc, argv);
  test_main(args, std::move(entries), nullptr);
  return 0;
}

int test_main_static(int argc, char** argv, std::span<const StaticTest* const> table) {
  std::vector<std::string> args = process_arguments(argc, argv);
  std::vector<TestEntry> entries;
  entries.reserve(table.size());
  for (const StaticTest* test : table) entries.push_back(to_entry(*test));
  test_main(args, std::move(entries), nullptr);
  return 0;
}

}  // namespace runner
