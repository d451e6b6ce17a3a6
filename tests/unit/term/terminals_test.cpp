// The terminals: colours through a description, through console attributes and through the
// ANSI stand-in, each writing into a recording sink.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/term/console_terminal.hpp"
#include "runner/term/described_terminal.hpp"

namespace runner {
namespace {

// Records the bytes and, interleaved, the flushes and console changes, in order.
struct Log {
  // The set and reset helpers clear this before each operation, while events is never cleared and
  // grows over the whole test.
  std::string bytes;
  std::vector<std::string> events;
  // Looked up at each write, so it takes effect even after the sink is built; flush still
  // succeeds.
  bool fail_writes = false;
};

// The terminal under test owns the sink, so the record is kept outside in a Log held by reference.
// That Log must outlive the terminal: declare it first.
class RecordingSink final : public OutputSink {
 public:
  explicit RecordingSink(Log& log) : log_(log) {}
  platform::IoStatus write(std::string_view bytes) override {
    // Fails before either record is touched, so a refused write leaves no trace in the log.
    if (log_.fail_writes) return platform::IoError::custom(platform::ErrorKind::broken_pipe, "closed");
    log_.bytes += bytes;
    log_.events.push_back("write " + std::string(bytes));
    return std::nullopt;
  }
  platform::IoStatus flush() override {
    log_.events.emplace_back("flush");
    return std::nullopt;
  }

 private:
  Log& log_;
};

std::unique_ptr<OutputSink> sink(Log& log) { return std::make_unique<RecordingSink>(log); }

// Without a colour number the "colors" key stays absent instead of being zero, which lets a test
// cover a description that doesn't state it.
TermDescription with(std::map<std::string, std::string> strings, std::optional<std::uint32_t> colors) {
  TermDescription d;
  d.names = {"t"};
  d.strings = std::move(strings);
  if (colors) d.numbers["colors"] = *colors;
  return d;
}

// "set" answers: the bytes written, or "-" when the operation reported nothing emitted.
std::string set(Terminal& t, Log& log, TermColor c) {
  log.bytes.clear();
  auto r = t.set_foreground(c);
  if (!r) return "error " + r.error().debug();
  // An operation reported as emitted with no bytes gives "", which stays distinct from "-". Bytes
  // written under a "nothing emitted" answer come back marked "unreported", so they match no
  // expected value.
  return r.value() ? log.bytes : (log.bytes.empty() ? "-" : "unreported " + log.bytes);
}
std::string reset(Terminal& t, Log& log) {
  log.bytes.clear();
  auto r = t.reset();
  if (!r) return "error " + r.error().debug();
  return r.value() ? log.bytes : (log.bytes.empty() ? "-" : "unreported " + log.bytes);
}

TEST(DescribedTerminal, BuiltinCygwinFallsBackFromBrightColors) {
  Log log;
  DescribedTerminal t(builtin_cygwin_description(), sink(log));
  EXPECT_EQ(t.color_count(), 8u);
  EXPECT_EQ(set(t, log, 2), "\x1b[32m");
  // With 8 colours, 8 to 15 fall back to the plain colour 8 lower: 9 becomes 1 (31) and 15 becomes
  // 7 (37).
  EXPECT_EQ(set(t, log, 9), "\x1b[31m");
  EXPECT_EQ(set(t, log, 15), "\x1b[37m");
  EXPECT_EQ(set(t, log, 16), "-");  // not a bright colour: no fallback, and out of range
  EXPECT_EQ(reset(t, log), "\x1b[0m");
  log.bytes.clear();
  // A write status holds a value only on error, so false means success here.
  ASSERT_FALSE(t.write("plain"));
  EXPECT_EQ(log.bytes, "plain");
}

TEST(DescribedTerminal, ColorCountNeedsBothSetafAndSetab) {
  const std::string setaf = "<%p1%d>";
  struct Row {
    std::map<std::string, std::string> strings;
    std::optional<std::uint32_t> colors;
    std::uint32_t count;
  };
  // The count is the description's own number only when both strings and the number are present;
  // if one of them is missing it is 0.
  const std::vector<Row> rows = {
      {{{"setaf", setaf}, {"setab", "b"}}, 8, 8},
      {{{"setaf", setaf}, {"setab", "b"}}, std::nullopt, 0},
      {{{"setaf", setaf}, {"sgr0", "R"}}, 8, 0},
      {{{"setab", "b"}}, 8, 0},
      {{{"setaf", setaf}, {"setab", "b"}}, 16, 16},
  };
  for (const Row& row : rows) {
    Log log;
    DescribedTerminal t(with(row.strings, row.colors), sink(log));
    EXPECT_EQ(t.color_count(), row.count);
  }

  Log log;
  // A colour count of 0 turns off colour changes even though setaf exists, but reset doesn't
  // depend on the count and still writes sgr0.
  DescribedTerminal no_setab(with({{"setaf", setaf}, {"sgr0", "R"}}, 8), sink(log));
  EXPECT_EQ(set(no_setab, log, 1), "-");
  EXPECT_EQ(reset(no_setab, log), "R");

  DescribedTerminal sixteen(with({{"setaf", setaf}, {"setab", "b"}}, 16), sink(log));
  EXPECT_EQ(set(sixteen, log, 9), "<9>");
  EXPECT_EQ(set(sixteen, log, 16), "-");
  DescribedTerminal many(with({{"setaf", setaf}, {"setab", "b"}}, 256), sink(log));
  EXPECT_EQ(set(many, log, 200), "<200>");
  // The fallback result must itself be in range: 10 gives 2, below 4, but 12 gives 4, which is
  // not. Colour 4 is not a bright one, so it gets no fallback at all.
  DescribedTerminal four(with({{"setaf", setaf}, {"setab", "b"}}, 4), sink(log));
  EXPECT_EQ(set(four, log, 3), "<3>");
  EXPECT_EQ(set(four, log, 4), "-");
  EXPECT_EQ(set(four, log, 10), "<2>");
  EXPECT_EQ(set(four, log, 12), "-");
}

TEST(DescribedTerminal, ResetTakesSgr0ThenSgrThenOp) {
  Log log;
  // Each case drops the string that won in the previous one, so the next in the order has to take
  // over.
  DescribedTerminal all(with({{"sgr0", "A"}, {"sgr", "B%p1%d"}, {"op", "C"}}, std::nullopt), sink(log));
  EXPECT_EQ(reset(all, log), "A");
  DescribedTerminal sgr(with({{"sgr", "B%p1%d%p9%d"}, {"op", "C"}}, std::nullopt), sink(log));
  EXPECT_EQ(reset(sgr, log), "B00");  // expanded with no parameters
  DescribedTerminal op(with({{"op", "C"}}, std::nullopt), sink(log));
  EXPECT_EQ(reset(op, log), "C");
  DescribedTerminal none(with({{"bold", "D"}}, std::nullopt), sink(log));
  EXPECT_EQ(reset(none, log), "-");
  DescribedTerminal empty(with({{"sgr0", ""}}, std::nullopt), sink(log));
  EXPECT_EQ(reset(empty, log), "");  // present but empty still counts as emitted
}

TEST(DescribedTerminal, EveryExpansionStartsWithFreshVariables) {
  Log log;
  // Each string reads a variable, adds 1, stores it and prints it. From a fresh variable that is 1
  // each time; a value kept between calls would print 2 the second time. The capital and small
  // letters cover both kinds of variable.
  DescribedTerminal t(with({{"setaf", "%gA%{1}%+%PA%gA%d"}, {"setab", ""}, {"sgr0", "%ga%{1}%+%Pa%ga%d"}}, 8),
                      sink(log));
  EXPECT_EQ(set(t, log, 1), "1");
  EXPECT_EQ(set(t, log, 1), "1");
  EXPECT_EQ(reset(t, log), "1");
  EXPECT_EQ(reset(t, log), "1");
}

// A string that fails to expand costs its colour change only: nothing is written for it, the
// operation answers that nothing was emitted, and the run goes on.
TEST(DescribedTerminal, ExpansionErrorsWriteNothingAndAreNoErrors) {
  Log log;
  // In setaf the bad %z comes after "x1" would already have been produced, so this also shows that
  // no partial expansion reaches the sink.
  DescribedTerminal t(with({{"setaf", "x%p1%d%z"}, {"setab", ""}, {"sgr0", "\x1b%!1\x1b[m$<2>\x1b%!0"}}, 8),
                      sink(log));
  EXPECT_EQ(set(t, log, 1), "-");
  EXPECT_EQ(reset(t, log), "-");
}

// Delays are for terminals that need padding; none is written.
TEST(DescribedTerminal, DelaysAreDroppedFromWhatIsWritten) {
  Log log;
  DescribedTerminal t(with({{"setaf", "$<1>\x1b[3%p1%dm$<%p1%d>"}, {"setab", ""}, {"sgr0", "\x1b[m\x0f$<2>"}}, 8),
                      sink(log));
  EXPECT_EQ(set(t, log, 3), "\x1b[33m");  // the delay's number may come from the expansion too
  EXPECT_EQ(reset(t, log), "\x1b[m\x0f");
}

TEST(DescribedTerminal, WriteErrorsSurfaceUnchanged) {
  Log log;
  log.fail_writes = true;
  DescribedTerminal t(builtin_cygwin_description(), sink(log));
  auto fg = t.set_foreground(1);
  ASSERT_FALSE(fg);
  EXPECT_EQ(fg.error().kind, platform::ErrorKind::broken_pipe);
  EXPECT_EQ(fg.error().message, "closed");
  ASSERT_FALSE(t.reset());
  // The status of write has the opposite sense to the two results above: holding a value means it
  // failed.
  ASSERT_TRUE(t.write("x").has_value());
}

TEST(ConsoleColors, AttributeBitsMapToTerminalColorsBothWays) {
  // Console bits 0..7 are black, blue, green, cyan, red, magenta, yellow, white.
  const TermColor by_bits[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (std::uint16_t bits = 0; bits < 8; ++bits) {
    EXPECT_EQ(console_color_bits(by_bits[bits]), bits);
    EXPECT_EQ(console_color_bits(by_bits[bits] + 8), bits);
    // Puts the same three bits in both halves, with intensity only in the foreground. Bits 4 give
    // 0x4C, which must read as foreground 9 and background 1.
    const ConsoleColors c = colors_from_attributes(static_cast<std::uint16_t>(bits | 0x08 | (bits << 4)));
    EXPECT_EQ(c.fg, by_bits[bits] + 8);
    EXPECT_EQ(c.bg, by_bits[bits]);
  }
  // Every attribute byte survives the round trip through colours.
  for (unsigned attr = 0; attr < 256; ++attr) {
    const ConsoleColors c = colors_from_attributes(static_cast<std::uint16_t>(attr));
    EXPECT_EQ(attributes_from_colors(c.fg, c.bg), attr);
  }
  // Bits above the colour byte are not colours.
  EXPECT_EQ(colors_from_attributes(0xFF1E).fg, 11u);
  // Foreground 100 keeps its low three bits, 4, which is blue (0x01), and is bright because it is
  // 8 or more, although its own bit 3 is clear. Background 9 is bright red, 0x40 with 0x80.
  EXPECT_EQ(attributes_from_colors(100, 9), 0x01 | 0x08 | 0x40 | 0x80);
}

// Stands in for the console's attribute word; nullopt means there is no console to read. The
// callbacks from access() capture this, so the object must stay in place and outlive the terminal.
struct FakeConsole {
  std::optional<std::uint16_t> attributes;
  bool settable = true;
  Log* log = nullptr;

  ConsoleAttributeAccess access() {
    return {[this] { return attributes; },
            [this](std::uint16_t a) {
              char text[16];
              std::snprintf(text, sizeof text, "set 0x%02X", static_cast<unsigned>(a));
              // Logged before settable is checked, so a refused change still shows up in the
              // events.
              log->events.emplace_back(text);
              if (settable) attributes = a;
              return settable;
            }};
  }
};

TEST(ConsoleTerminal, YellowOnBlueConsoleSetsRedAndRestores) {
  Log log;
  // 0x1E splits into background 1, blue, which is terminal colour 4, and foreground E, intensity
  // with red and green, which is bright yellow, 8 + 3 = 11.
  FakeConsole console{0x1E, true, &log};
  ConsoleTerminal t(sink(log), console.access());
  EXPECT_EQ(t.default_fg(), 11u);
  EXPECT_EQ(t.default_bg(), 4u);

  ASSERT_FALSE(t.write("a"));
  auto fg = t.set_foreground(1);
  ASSERT_TRUE(fg);
  EXPECT_TRUE(fg.value());
  // Only the foreground half changes: red is console bit 4, and the blue background's 0x10 is
  // kept.
  EXPECT_EQ(console.attributes, 0x14);
  EXPECT_EQ(t.current_fg(), 1u);
  ASSERT_FALSE(t.write("b"));
  auto rs = t.reset();
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs.value());
  EXPECT_EQ(console.attributes, 0x1E);
  // Each change flushes first, so text already written keeps its colour; no escape bytes.
  EXPECT_EQ(log.events, (std::vector<std::string>{"write a", "flush", "set 0x14", "write b", "flush",
                                                  "set 0x1E"}));
  EXPECT_EQ(log.bytes, "ab");
}

TEST(ConsoleTerminal, WithoutAConsoleDefaultsToWhiteOnBlackAndIgnoresFailures) {
  Log log;
  FakeConsole console{std::nullopt, false, &log};
  ConsoleTerminal t(sink(log), console.access());
  EXPECT_EQ(t.default_fg(), 7u);
  EXPECT_EQ(t.default_bg(), 0u);
  auto fg = t.set_foreground(12);
  ASSERT_TRUE(fg);
  EXPECT_TRUE(fg.value());  // reported as emitted even though nothing changed
  // The current colour follows the request, not what the console accepted.
  EXPECT_EQ(t.current_fg(), 12u);
  ASSERT_TRUE(t.reset());
  EXPECT_EQ(t.current_fg(), 7u);
  // Both attempts are made despite the refusals: 12 is bright blue, 0x01 with 0x08, on black, and
  // the reset goes to the default white, 0x07.
  EXPECT_EQ(log.events, (std::vector<std::string>{"flush", "set 0x09", "flush", "set 0x07"}));
  EXPECT_EQ(log.bytes, "");
}

TEST(AnsiConsoleTerminal, WritesSgrOnlyOnATerminal) {
  Log log;
  AnsiConsoleTerminal tty(sink(log), true);
  const char* expected[16] = {"30", "31", "32", "33", "34", "35", "36", "37",
                              "90", "91", "92", "93", "94", "95", "96", "97"};
  // Colours 0 to 7 are written as 30 + c and 8 to 15 as 90 + (c - 8), so 9 gives 91.
  for (TermColor c = 0; c < 16; ++c) {
    EXPECT_EQ(set(tty, log, c), std::string("\x1b[") + expected[c] + "m");
  }
  EXPECT_EQ(reset(tty, log), "\x1b[0m");

  AnsiConsoleTerminal pipe(sink(log), false);
  log.bytes.clear();
  // Off a terminal the operations still answer that they emitted, though no byte reaches the sink.
  EXPECT_TRUE(pipe.set_foreground(1).value());
  EXPECT_TRUE(pipe.reset().value());
  EXPECT_EQ(log.bytes, "");
}

}  // namespace
}  // namespace runner
