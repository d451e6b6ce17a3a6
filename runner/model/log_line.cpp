/*
 * Builds the text lines for a finished test and for a listed one, plus the benchmark figures shown
 * for a measured result; each function returns a new string ending where its caller can append or
 * write it, and does no output itself.
 */
#include "runner/model/log_line.hpp"

#include "runner/model/seconds.hpp"

namespace runner {

std::string bench_summary_text(const BenchSummary& bench) {
  std::string out = std::to_string(bench.median.count());
  out += " ns/iter (+/- ";
  out += std::to_string(bench.spread.count());
  out += ')';
  return out;
}

// The outcome text comes first, then the name, then the time if one was measured: a test a::b that
// passes in 1.5 s gives "ok a::b <1.500s>" and a line feed.
std::string result_log_line(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time) {
  std::string line;
  switch (outcome.kind) {
    case TestOutcome::Kind::ok: line = "ok"; break;
    case TestOutcome::Kind::failed: line = "failed"; break;
    case TestOutcome::Kind::failed_with_message:
      line = "failed: ";
      line += outcome.message;
      break;
    case TestOutcome::Kind::ignored:
      line = "ignored";
      // An ignored test without a message gets the bare word, with no colon after it.
      if (desc.ignore_message) {
        line += ": ";
        line += *desc.ignore_message;
      }
      break;
    case TestOutcome::Kind::measured: line = bench_summary_text(outcome.bench); break;
    case TestOutcome::Kind::timed_out: line = "failed (time limit exceeded)"; break;
  }
  line += ' ';
  line += desc.name;
  if (exec_time) {
    line += " <";
    append_fixed_seconds(line, *exec_time, 3);
    line += "s>";
  }
  line += '\n';
  return line;
}

std::string listing_log_line(std::string_view kind, const TestDescriptor& desc) {
  std::string line(kind);
  line += ' ';
  line += desc.name;
  line += '\n';
  return line;
}

}  // namespace runner
