/*
 * Turns run and listing events into JSON text, one object to a line. Apart from the fixed
 * discovery line, an event method fills a local JsonLine member by member, takes its text with
 * finish() and passes it to write_line, which writes and flushes. Members come out in the order of
 * the calls, and these methods keep nothing from one event to the next. A filled IoStatus carries
 * an error back to the caller; an empty one means success.
 */
#include "runner/report/json.hpp"

#include <charconv>
#include <cstdint>

#include "runner/model/seconds.hpp"
#include "runner/report/json_text.hpp"

namespace runner {
namespace {

// Builds "{ "k": v, ... }\n"; keys are fixed words, values are escaped or numbers.
class JsonLine {
 public:
  JsonLine() : text_("{ ") {}

  // The word goes between the quotes unescaped, so it must hold no quote, backslash or control
  // character. Text from outside belongs in text().
  JsonLine& word(std::string_view key, std::string_view fixed_word) {
    open(key);
    text_ += '"';
    text_ += fixed_word;
    text_ += '"';
    return *this;
  }
  JsonLine& text(std::string_view key, std::string_view bytes) {
    open(key);
    append_json_string(text_, bytes);
    return *this;
  }
  // The largest 64-bit value has 20 digits, so the 24-byte buffer always suffices and the to_chars
  // error code needs no check. to_chars writes no terminator; result.ptr marks the end of the
  // digits.
  JsonLine& number(std::string_view key, std::uint64_t value) {
    open(key);
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    text_.append(buf, result.ptr);
    return *this;
  }
  JsonLine& flag(std::string_view key, bool value) {
    open(key);
    text_ += value ? "true" : "false";
    return *this;
  }
  JsonLine& seconds(std::string_view key, Duration d) {
    open(key);
    append_shortest_seconds(text_, d);
    return *this;
  }
  JsonLine& decimal(std::string_view key, double value) {
    open(key);
    append_shortest_decimal(text_, value);
    return *this;
  }
  // Callable only on an rvalue, hence std::move(line).finish() at the callers: the text is moved
  // out, and the line must not be extended afterwards.
  std::string finish() && {
    text_ += " }\n";
    return std::move(text_);
  }

 private:
  // Puts the separator before each member but the first, so no trailing comma can arise:
  // word("type", "suite") then number("total", 3) ends as { "type": "suite", "total": 3 }. Keys
  // are not escaped.
  void open(std::string_view key) {
    if (!first_) text_ += ", ";
    first_ = false;
    text_ += '"';
    text_ += key;
    text_ += "\": ";
  }

  std::string text_;
  bool first_ = true;
};

// Negative durations become 0; cast directly, a count of -1 would turn into 18446744073709551615.
std::uint64_t nanos(Duration d) { return d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count()); }

}  // namespace

// Flushes after each line, so a reader following the output sees an event when it happens. A
// failed write returns before the flush.
IoStatus JsonReporter::write_line(std::string_view line) {
  if (auto e = out_.write(line)) return e;
  return out_.flush();
}

IoStatus JsonReporter::discovery_start() { return write_line("{ \"type\": \"suite\", \"event\": \"discovery\" }\n"); }

// The ignore_message member is present even without a message, then as "", so each discovered line
// has the same members. The kind comes from the caller and is therefore escaped.
IoStatus JsonReporter::test_discovered(const TestDescriptor& desc, std::string_view kind) {
  JsonLine line;
  line.text("type", kind)
      .word("event", "discovered")
      .text("name", desc.name)
      .flag("ignore", desc.ignore)
      .text("ignore_message", desc.ignore_message ? std::string_view(*desc.ignore_message) : std::string_view())
      .text("source_path", desc.source_path)
      .number("start_line", desc.start_line)
      .number("start_col", desc.start_col)
      .number("end_line", desc.end_line)
      .number("end_col", desc.end_col);
  return write_line(std::move(line).finish());
}

IoStatus JsonReporter::discovery_finish(const ListingCounts& counts) {
  JsonLine line;
  line.word("type", "suite")
      .word("event", "completed")
      .number("tests", counts.tests)
      .number("benchmarks", counts.benchmarks)
      .number("total", counts.tests + counts.benchmarks)
      .number("ignored", counts.ignored);
  return write_line(std::move(line).finish());
}

IoStatus JsonReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  JsonLine line;
  line.word("type", "suite").word("event", "started").number("test_count", test_count);
  if (shuffle_seed) line.number("shuffle_seed", *shuffle_seed);
  return write_line(std::move(line).finish());
}

IoStatus JsonReporter::test_start(const TestDescriptor& desc) {
  JsonLine line;
  line.word("type", "test").word("event", "started").text("name", desc.name);
  return write_line(std::move(line).finish());
}

IoStatus JsonReporter::timeout_warning(const TestDescriptor& desc) {
  JsonLine line;
  line.word("type", "test").word("event", "timeout").text("name", desc.name);
  return write_line(std::move(line).finish());
}

// The members after the name depend on the outcome. A passing first attempt of "a::b" with no time
// and no shown output gives { "type": "test", "name": "a::b", "event": "ok" }.
IoStatus JsonReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                   std::optional<Duration> exec_time, std::string_view captured,
                                   const RunTally& before) {
  using Kind = TestOutcome::Kind;
  JsonLine line;
  // A benchmark leaves here with its figures alone: exec_time, attempts and captured output are
  // not reported for it.
  if (outcome.kind == Kind::measured) {
    // Benchmark figures in whole nanoseconds.
    line.word("type", "bench")
        .text("name", desc.name)
        .number("median", nanos(outcome.bench.median))
        .number("deviation", nanos(outcome.bench.spread));
    return write_line(std::move(line).finish());
  }
  line.word("type", "test").text("name", desc.name);
  switch (outcome.kind) {
    case Kind::ok: line.word("event", "ok"); break;
    case Kind::ignored: line.word("event", "ignored"); break;
    // Both kinds of failure and a time-out share this event; the second switch below tells them
    // apart by "message" or "reason".
    default: line.word("event", "failed"); break;
  }
  if (exec_time) line.seconds("exec_time", *exec_time);
  // Only a test that ran more than once carries its attempts.
  if (outcome.attempt > 1) line.number("attempt", outcome.attempt).number("attempts", outcome.attempts);
  // Output of a test that did not pass is reported whatever show_output says; a passing test needs
  // the setting.
  if (!captured.empty() && (outcome.kind != Kind::ok || before.show_output)) line.text("stdout", captured);
  switch (outcome.kind) {
    case Kind::failed_with_message: line.text("message", outcome.message); break;
    case Kind::timed_out: line.word("reason", "time limit exceeded"); break;
    case Kind::ignored:
      if (desc.ignore_message) line.text("message", *desc.ignore_message);
      break;
    default: break;
  }
  return write_line(std::move(line).finish());
}

// Two answers in one: an error means the line could not be written, while the bool says whether
// the run itself succeeded.
platform::Result<bool> JsonReporter::run_finish(const RunTally& tally) {
  JsonLine line;
  line.word("type", "suite")
      .word("event", tally.succeeded() ? "ok" : "failed")
      .number("passed", tally.passed)
      .number("failed", tally.failed)
      .number("ignored", tally.ignored)
      .number("measured", tally.measured)
      .number("filtered_out", tally.filtered_out);
  if (tally.exec_time) line.seconds("exec_time", *tally.exec_time);
  if (auto e = write_line(std::move(line).finish())) return std::move(*e);
  return tally.succeeded();
}

IoStatus JsonReporter::merged_timing_report(double total_seconds, double compilation_seconds) {
  JsonLine line;
  line.word("type", "report").decimal("total_time", total_seconds).decimal("compilation_time", compilation_seconds);
  return write_line(std::move(line).finish());
}

}  // namespace runner
