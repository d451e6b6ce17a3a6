/*
 * Writes the shared pieces of the console reports: test names, the running and warning lines, the
 * output sections and the summary. The free functions build their text in a string and, apart from
 * name_text, send it through ConsoleWriter, which adds colour if wanted and flushes after each
 * piece. An IoStatus that holds a value is an error, so each step returns at the first one and the
 * rest of the text is not written.
 */
#include "runner/report/console_writer.hpp"

#include <algorithm>

#include "runner/model/seconds.hpp"
#include "runner/model/sections.hpp"

namespace runner {

IoStatus ConsoleWriter::plain(std::string_view text) {
  if (auto e = out_.write(text)) return e;
  return out_.flush();
}

IoStatus ConsoleWriter::colored(std::string_view text, TermColor color) {
  if (!colored_) return plain(text);
  if (auto r = out_.set_foreground(color); !r) return std::move(r).error();
  if (auto e = out_.write(text)) return e;
  if (auto r = out_.reset(); !r) return std::move(r).error();
  // The flush follows the reset, so the reset does not wait in a buffer after the text has been
  // shown.
  return out_.flush();
}

std::string name_text(const TestDescriptor& desc, std::size_t name_column) {
  std::string text = "test ";
  text += desc.name;
  // The size check also keeps the unsigned subtraction from wrapping. With a column of 8, a
  // five-byte name gets three spaces; widths count bytes, not displayed characters.
  if (desc.fill == NameFill::right && desc.name.size() < name_column) {
    text.append(name_column - desc.name.size(), ' ');
  }
  // At most one marker is written, with an expected failure taking precedence over the compile
  // markers. An ignored test shows none.
  if (!desc.ignore) {
    if (desc.expected_failure.kind != ExpectedFailure::Kind::none) {
      text += " - should panic";
    } else if (desc.compile_fail) {
      text += " - compile fail";
    } else if (desc.compile_only) {
      text += " - compile";
    }
  }
  text += " ... ";
  return text;
}

IoStatus write_section(ConsoleWriter& w, std::string_view title, const std::vector<TestWithOutput>& entries) {
  std::string heading = "\n";
  heading += title;
  heading += ":\n";
  if (auto e = w.plain(heading)) return e;

  // These are views into the names held by entries, so sorting them copies no text and leaves the
  // output blocks in the order the entries came in.
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  // Sized before it is filled: a block grown piece by piece would, at the line feed after a
  // large output, hold that output twice more while it doubles.
  std::size_t size = 0;
  for (const TestWithOutput& entry : entries) {
    // The frame that append_failure_section adds takes 19 bytes, so 24 covers it. The total is an
    // estimate: replacing invalid UTF-8 can lengthen the output, and the string then grows as
    // usual.
    if (!entry.captured.empty()) size += entry.desc.name.size() + entry.captured.size() + 24;
  }
  std::string block;
  block.reserve(size);
  for (const TestWithOutput& entry : entries) {
    names.emplace_back(entry.desc.name);
    append_failure_section(block, entry.desc.name, entry.captured);
  }
  // Without any output the two headings follow each other directly, with no extra blank line.
  if (!block.empty()) {
    if (auto e = w.plain("\n")) return e;
    if (auto e = w.plain(block)) return e;
  }
  if (auto e = w.plain(heading)) return e;

  // string_view compares bytes as unsigned char; a prefix sorts first; stable keeps equal names.
  std::stable_sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    std::string line = "    ";
    line += name;
    line += '\n';
    if (auto e = w.plain(line)) return e;
  }
  return std::nullopt;
}

IoStatus write_summary(ConsoleWriter& w, const RunTally& tally) {
  if (auto e = w.plain("\ntest result: ")) return e;
  if (auto e = tally.succeeded() ? w.colored("ok", kGreen) : w.colored("FAILED", kRed)) return e;
  std::string counts;
  // The interruption goes between the verdict and the full stop that starts the counts.
  if (tally.interrupted_by) counts += " (interrupted by " + *tally.interrupted_by + ")";
  counts += ". ";
  counts += std::to_string(tally.passed);
  counts += " passed; ";
  counts += std::to_string(tally.failed);
  counts += " failed; ";
  counts += std::to_string(tally.ignored);
  counts += " ignored; ";
  counts += std::to_string(tally.measured);
  counts += " measured; ";
  counts += std::to_string(tally.filtered_out);
  counts += " filtered out";
  if (auto e = w.plain(counts)) return e;
  // A run without a measured time leaves this clause out. A time of 1.274 s reads "finished in
  // 1.27s".
  if (tally.exec_time) {
    std::string finished = "; finished in ";
    append_fixed_seconds(finished, *tally.exec_time, 2);
    finished += 's';
    if (auto e = w.plain(finished)) return e;
  }
  return w.plain("\n\n");
}

IoStatus write_list_line(ConsoleWriter& w, const TestDescriptor& desc, std::string_view kind) {
  std::string line = desc.name;
  line += ": ";
  line += kind;
  line += '\n';
  return w.plain(line);
}

IoStatus write_running_line(ConsoleWriter& w, std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  std::string line = "\nrunning ";
  line += std::to_string(test_count);
  // Only a count of exactly 1 takes the singular, so an empty run reads "running 0 tests".
  line += test_count == 1 ? " test" : " tests";
  if (shuffle_seed) {
    line += " (shuffle seed: ";
    line += std::to_string(*shuffle_seed);
    line += ')';
  }
  line += '\n';
  return w.plain(line);
}

IoStatus write_timeout_warning(ConsoleWriter& w, const TestDescriptor& desc) {
  std::string line = "test ";
  line += desc.name;
  // The 60 seconds are fixed wording; no duration is passed in.
  line += " has been running for over 60 seconds\n";
  return w.plain(line);
}

}  // namespace runner
