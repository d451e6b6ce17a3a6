/*
 * Writes the human-readable report, one line per test, followed by detail sections and a summary.
 * A test's line is put together across calls: test_start writes the name when tests run one at a
 * time, and test_result adds the verdict, an optional time and the line feed. In parallel runs
 * test_result writes the name too. The closing sections come from the lists in the tally, since
 * captured output is not used here.
 */
#include "runner/report/pretty.hpp"

#include <chrono>

#include "runner/model/log_line.hpp"
#include "runner/model/seconds.hpp"

namespace runner {
namespace {

// Adds the plural "s" for any count but one: "0 tests", "1 test", "2 tests".
std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count);
  text += ' ';
  text += noun;
  if (count != 1) text += 's';
  return text;
}

}  // namespace

PrettyReporter::PrettyReporter(Terminal& out, const ReporterSettings& settings)
    : w_(out, settings.colored), parallel_(settings.parallel), name_column_(settings.name_column),
      time_limits_(settings.time_limits) {}

IoStatus PrettyReporter::test_discovered(const TestDescriptor& desc, std::string_view kind) {
  return write_list_line(w_, desc, kind);
}

// The separating line feed is left out when nothing was listed, so an empty listing is just "0
// tests, 0 benchmarks".
IoStatus PrettyReporter::discovery_finish(const ListingCounts& counts) {
  if (counts.tests != 0 || counts.benchmarks != 0) {
    if (auto e = w_.plain("\n")) return e;
  }
  std::string line = counted(counts.tests, "test");
  line += ", ";
  line += counted(counts.benchmarks, "benchmark");
  line += '\n';
  return w_.plain(line);
}

IoStatus PrettyReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  return write_running_line(w_, test_count, shuffle_seed);
}

IoStatus PrettyReporter::test_start(const TestDescriptor& desc) {
  // With several threads the name goes out with the result, so lines of tests running side by
  // side are never mixed.
  if (parallel_) return std::nullopt;
  return w_.plain(name_text(desc, name_column_));
}

IoStatus PrettyReporter::timeout_warning(const TestDescriptor& desc) { return write_timeout_warning(w_, desc); }

IoStatus PrettyReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                     std::optional<Duration> exec_time, std::string_view /*captured*/,
                                     const RunTally& /*before*/) {
  using Kind = TestOutcome::Kind;
  if (parallel_) {
    if (auto e = w_.plain(name_text(desc, name_column_))) return e;
  }
  // Holds the first error of the verdict. A second write in the same case runs only while it is
  // empty, and the check after the switch returns it before the time or line feed goes out.
  IoStatus status;
  switch (outcome.kind) {
    case Kind::ok:
      status = w_.colored("ok", kGreen);
      if (!status && outcome.flaky()) {
        status = w_.colored(" (flaky: passed on attempt " + std::to_string(outcome.attempt) + " of " +
                                std::to_string(outcome.attempts) + ")",
                            kYellow);
      }
      break;
    case Kind::failed:
    case Kind::failed_with_message: status = w_.colored("FAILED", kRed); break;
    case Kind::timed_out: status = w_.colored("FAILED (time limit exceeded)", kRed); break;
    case Kind::ignored:
      if (desc.ignore_message) {
        std::string text = "ignored, ";
        text += *desc.ignore_message;
        status = w_.colored(text, kYellow);
      } else {
        status = w_.colored("ignored", kYellow);
      }
      break;
    case Kind::measured:
      status = w_.colored("bench", kCyan);
      if (!status) status = w_.plain(": " + bench_summary_text(outcome.bench));
      break;
  }
  if (status) return status;
  // Needs both the limits and a measured time; write_time_suffix dereferences time_limits_ and
  // relies on this check.
  if (time_limits_ && exec_time) {
    if (auto e = write_time_suffix(desc, *exec_time)) return e;
  }
  return w_.plain("\n");
}

IoStatus PrettyReporter::write_time_suffix(const TestDescriptor& desc, Duration exec_time) {
  std::string suffix = " <";
  append_fixed_seconds(suffix, exec_time, 3);
  suffix += "s>";
  const TimeThreshold threshold = threshold_for(*time_limits_, desc.category);
  // The higher limit is tested first, and reaching a limit counts. With warn at 0.5 s and critical
  // at 1 s, 0.5 s is yellow and 1 s is red.
  if (exec_time >= threshold.critical) return w_.colored(suffix, kRed);
  if (exec_time >= threshold.warn) return w_.colored(suffix, kYellow);
  return w_.plain(suffix);
}

platform::Result<bool> PrettyReporter::run_finish(const RunTally& tally) {
  // This section depends on show_output alone and is requested even when the list is empty, unlike
  // the failure sections, which are skipped when they have no entries.
  if (tally.show_output) {
    if (auto e = write_section(w_, "successes", tally.successes)) return std::move(*e);
  }
  if (tally.failed != 0) {
    if (!tally.failures.empty()) {
      if (auto e = write_section(w_, "failures", tally.failures)) return std::move(*e);
    }
    if (!tally.time_limit_failures.empty()) {
      if (auto e = write_section(w_, "failures (time limit exceeded)", tally.time_limit_failures)) {
        return std::move(*e);
      }
    }
  }
  if (auto e = write_summary(w_, tally)) return std::move(*e);
  return tally.succeeded();
}

}  // namespace runner
