/*
 * Two describe overloads share the work: the one for an outcome finds the alternative held and
 * labels it, and hands parsed options to the one for RunOptions. The functions are inline so that
 * several test sources can include the header.
 */
#pragma once
// Renders a parse outcome as one line that names every field, so a failed comparison shows
// what differs.

#include <sstream>
#include <string>
#include <variant>

#include "runner/cli/parse.hpp"

namespace cli_test {

// Quotes keep an empty item visible: no items give [], one empty item gives [""].
inline std::string list_text(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + '"';
  return out + "]";
}

// count() returns bare ticks, so the ns label holds only while both durations tick in nanoseconds.
inline std::string threshold_text(const runner::TimeThreshold& t) {
  return std::to_string(t.warn.count()) + "ns/" + std::to_string(t.critical.count()) + "ns";
}

// Optional fields are tested before they are read and show as none when unset; a logfile really
// called none appears in quotes. Enums print as their numbers, so reordering enumerators changes
// the text. A field added to RunOptions must be added here, or a difference in it stays unseen.
inline std::string describe(const runner::RunOptions& o) {
  std::ostringstream s;
  s << "list=" << o.list << " filters=" << list_text(o.filters) << " exact=" << o.exact << " skip=" << list_text(o.skip)
    << " ignored_mode=" << static_cast<int>(o.ignored_mode) << " run_tests=" << o.run_tests
    << " run_benchmarks=" << o.run_benchmarks << " force_run_in_process=" << o.force_run_in_process
    << " exclude_should_panic=" << o.exclude_should_panic << " fail_fast=" << o.fail_fast
    << " logfile=" << (o.logfile ? '"' + *o.logfile + '"' : "none") << " no_capture=" << o.no_capture
    << " test_threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "none")
    << " color=" << static_cast<int>(o.color) << " format=" << static_cast<int>(o.format)
    << " show_output=" << o.show_output << " shuffle=" << o.shuffle
    << " shuffle_seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "none") << " time_limits=";
  if (o.time_limits) {
    s << "{unit " << threshold_text(o.time_limits->unit) << ", integration "
      << threshold_text(o.time_limits->integration) << ", doctest " << threshold_text(o.time_limits->doctest)
      << ", ensure " << o.time_limits->ensure_time << "}";
  } else {
    s << "none";
  }
  s << " abort_on_failure=" << o.abort_on_failure << " isolate=" << o.isolate
    << " test_timeout_ms=" << (o.test_timeout_ms ? std::to_string(*o.test_timeout_ms) : "none")
    << " retries=" << o.retries << " repeat=" << o.repeat
    << " history=" << (o.history ? '"' + *o.history + '"' : "none")
    << " last_failed=" << static_cast<int>(o.last_failed) << " schedule=" << static_cast<int>(o.schedule);
  return s.str();
}

// Help is shown by its size to keep the line short, so texts of equal length look alike. The last
// std::get relies on the earlier checks having ruled out the other alternatives.
inline std::string describe(const runner::ParseOutcome& outcome) {
  if (const auto* p = std::get_if<runner::Parsed>(&outcome))
    return "record: " + describe(p->options) + (p->logfile_warning ? " +logfile warning" : "");
  if (const auto* h = std::get_if<runner::HelpRequested>(&outcome))
    return "help (" + std::to_string(h->text.size()) + " bytes)";
  if (const auto* e = std::get_if<runner::ParseError>(&outcome)) return "error: " + e->message;
  return "fatal: " + std::get<runner::FatalSetting>(outcome).message;
}

}  // namespace cli_test
