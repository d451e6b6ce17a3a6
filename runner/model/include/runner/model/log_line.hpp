#pragma once
// Texts shared by the console report and the log file: the benchmark summary and the log lines.

#include <optional>
#include <string>
#include <string_view>

#include "runner/model/outcome.hpp"

namespace runner {

// "{median} ns/iter (+/- {spread})", whole nanoseconds.
std::string bench_summary_text(const BenchSummary& bench);

// "{outcome text} {name}", then " <{seconds, three decimals}s>" when there is a time, then "\n":
// "ok stdin_body_accepted <0.532s>\n".
std::string result_log_line(const TestDescriptor& desc, const TestOutcome& outcome, std::optional<Duration> exec_time);

// "{kind} {name}\n": "test stdin_body_accepted\n".
std::string listing_log_line(std::string_view kind, const TestDescriptor& desc);

}  // namespace runner
