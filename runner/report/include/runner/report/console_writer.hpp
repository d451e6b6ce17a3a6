#pragma once
// What the pretty and terse reports share: plain and coloured writes, the name text, the
// announcement and warning lines, the end-of-run sections and the summary line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/outcome.hpp"
#include "runner/model/reporter.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

inline constexpr TermColor kRed = 1;
inline constexpr TermColor kGreen = 2;
inline constexpr TermColor kYellow = 3;
inline constexpr TermColor kCyan = 6;

class ConsoleWriter {
 public:
  ConsoleWriter(Terminal& out, bool colored) : out_(out), colored_(colored) {}

  // Every piece is flushed at once so progress shows live.
  IoStatus plain(std::string_view text);
  // Between a colour change and a reset when colour is wanted, else plain.
  IoStatus colored(std::string_view text, TermColor color);

  bool is_colored() const noexcept { return colored_; }

 private:
  Terminal& out_;
  bool colored_;
};

// "test {name} ... " or, for a test that is not ignored and carries a marker,
// "test {name} - {marker} ... ". A name with right fill (benchmark entries) is filled with
// spaces up to name_column; every other name is written as it is.
std::string name_text(const TestDescriptor& desc, std::size_t name_column);

// A title, the output blocks of entries with output, the title again and the byte-sorted names.
IoStatus write_section(ConsoleWriter& w, std::string_view title, const std::vector<TestWithOutput>& entries);

// "\ntest result: ok. 3 passed; ...; finished in 1.27s\n\n".
IoStatus write_summary(ConsoleWriter& w, const RunTally& tally);

// "\nrunning 3 tests\n", with " (shuffle seed: {seed})" before the line feed when shuffled.
IoStatus write_running_line(ConsoleWriter& w, std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);

// "test {name} has been running for over 60 seconds\n".
IoStatus write_timeout_warning(ConsoleWriter& w, const TestDescriptor& desc);

// "{name}: {kind}\n".
IoStatus write_list_line(ConsoleWriter& w, const TestDescriptor& desc, std::string_view kind);

}  // namespace runner
