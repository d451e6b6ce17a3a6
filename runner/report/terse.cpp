#include "runner/report/terse.hpp"

#include "runner/model/log_line.hpp"

namespace runner {

TerseReporter::TerseReporter(Terminal& out, const ReporterSettings& settings)
    : w_(out, settings.colored), parallel_(settings.parallel), name_column_(settings.name_column) {}

IoStatus TerseReporter::test_discovered(const TestDescriptor& desc, std::string_view kind) {
  return write_list_line(w_, desc, kind);
}

IoStatus TerseReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  announced_ = test_count;
  return write_running_line(w_, test_count, shuffle_seed);
}

// Plain tests show nothing until their result; a benchmark entry on one thread shows its name.
IoStatus TerseReporter::test_start(const TestDescriptor& desc) {
  if (desc.fill != NameFill::right || parallel_) return std::nullopt;
  return w_.plain(name_text(desc, name_column_));
}

// Straight after any marks on the line; the fill count stays.
IoStatus TerseReporter::timeout_warning(const TestDescriptor& desc) { return write_timeout_warning(w_, desc); }

IoStatus TerseReporter::short_mark(std::string_view mark, TermColor color) {
  if (auto e = w_.colored(mark, color)) return e;
  ++results_done_;
  ++line_fill_;
  if (line_fill_ % (kMarksPerLine + 1) == kMarksPerLine) return progress_text();
  return std::nullopt;
}

IoStatus TerseReporter::progress_text() {
  std::string text = " ";
  text += std::to_string(results_done_);
  text += '/';
  text += std::to_string(announced_);
  text += '\n';
  // Reset before the write: the counters follow the marks, whatever the write answers.
  line_fill_ = 0;
  return w_.plain(text);
}

IoStatus TerseReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                    std::optional<Duration> /*exec_time*/, std::string_view /*captured*/,
                                    const RunTally& /*before*/) {
  using Kind = TestOutcome::Kind;
  switch (outcome.kind) {
    case Kind::ok: return short_mark(".", kGreen);
    case Kind::ignored: return short_mark("i", kYellow);
    case Kind::failed:
    case Kind::failed_with_message:
    case Kind::timed_out: {
      // A failure line always starts a line of its own.
      if (line_fill_ != 0) {
        if (auto e = progress_text()) return e;
      }
      ++results_done_;
      if (auto e = w_.plain(desc.name + " --- ")) return e;
      if (auto e = w_.colored("FAILED", kRed)) return e;
      return w_.plain("\n");
    }
    case Kind::measured: {
      if (parallel_) {
        if (auto e = w_.plain(name_text(desc, name_column_))) return e;
      }
      if (auto e = w_.colored("bench", kCyan)) return e;
      return w_.plain(": " + bench_summary_text(outcome.bench) + "\n");
    }
  }
  return std::nullopt;
}

platform::Result<bool> TerseReporter::run_finish(const RunTally& tally) {
  if (tally.show_output) {
    if (auto e = write_section(w_, "successes", tally.successes)) return std::move(*e);
  }
  // Time-limit failures count as failed but are not listed here.
  if (tally.failed != 0) {
    if (auto e = write_section(w_, "failures", tally.failures)) return std::move(*e);
  }
  if (auto e = write_summary(w_, tally)) return std::move(*e);
  if (announced_ == 1 && tally.ignored_list.size() == 1 && tally.ignored_list.front().desc.ignore_message) {
    const TestDescriptor& only = tally.ignored_list.front().desc;
    std::string line = "test: ";
    line += only.name;
    line += ", ignore_message: ";
    line += *only.ignore_message;
    line += "\n\n";
    if (auto e = w_.plain(line)) return std::move(*e);
  }
  return tally.succeeded();
}

}  // namespace runner
