// The console terminals: Windows console text attributes, and the ANSI stand-in used where no
// such console exists.
#include "runner/term/console_terminal.hpp"

#include "platform/console.hpp"

namespace runner {

// Translates between terminal colour numbers and console attribute bits, and drives two kinds of
// terminal with the result. ConsoleTerminal reads the attributes once at construction, keeps them
// as its defaults, and sends each later change through apply(), which flushes the sink before it
// switches the attributes. AnsiConsoleTerminal touches no attributes: it writes escape sequences
// into the same sink as the text, so their order follows from the writes alone. It writes none
// when the output is not a terminal.
std::uint16_t console_color_bits(TermColor color) noexcept {
  const auto c = static_cast<std::uint16_t>(color % 8);
  // Bits 0 and 2 trade places and bit 1 stays, because red and blue sit at opposite ends in the
  // two numberings: 1 becomes 4, 3 becomes 6. The swap undoes itself, so this one function serves
  // both directions.
  return static_cast<std::uint16_t>((c & 0x2) | (c & 0x1) << 2 | (c & 0x4) >> 2);
}

// The low four bits hold the foreground and the next four the background, each as three colour
// bits and an intensity bit worth 8. For 0x1C the foreground is 4 swapped to 1, plus 8, giving 9;
// the background is 1 swapped to 4.
ConsoleColors colors_from_attributes(std::uint16_t attributes) noexcept {
  ConsoleColors colors;
  colors.fg = console_color_bits(attributes & 0x7u) + ((attributes & 0x08u) != 0 ? 8u : 0u);
  colors.bg = console_color_bits((attributes >> 4) & 0x7u) + ((attributes & 0x80u) != 0 ? 8u : 0u);
  return colors;
}

// The inverse of colors_from_attributes for colours 0 to 15: foreground 9 and background 4 give
// 0x0C and 0x10, together 0x1C. A larger number keeps its low three bits and counts as bright.
std::uint16_t attributes_from_colors(TermColor fg, TermColor bg) noexcept {
  unsigned attributes = console_color_bits(fg);
  if (fg > 7) attributes |= 0x08u;
  attributes |= static_cast<unsigned>(console_color_bits(bg)) << 4;
  if (bg > 7) attributes |= 0x80u;
  return static_cast<std::uint16_t>(attributes);
}

ConsoleAttributeAccess stdout_console_access() {
  return {[] { return platform::stdout_console_attributes(); },
          [](std::uint16_t attributes) { return platform::set_stdout_console_attributes(attributes); }};
}

ConsoleTerminal::ConsoleTerminal(std::unique_ptr<OutputSink> out, ConsoleAttributeAccess console)
    : out_(std::move(out)), console_(std::move(console)) {
  // Not a console (redirected output): white on black.
  if (auto attributes = console_.read()) default_ = colors_from_attributes(*attributes);
  // Both halves start from the defaults, so the first set_foreground call keeps the background
  // that was found here.
  current_ = default_;
}

// The attributes are written as one value, so foreground and background go out together even when
// only one changed. Both results are dropped: a failed flush or attribute change does not reach
// the callers, which answer true regardless.
void ConsoleTerminal::apply() {
  // Text already written must come out in the colour it was written in.
  (void)out_->flush();
  (void)console_.write(attributes_from_colors(current_.fg, current_.bg));
}

platform::Result<bool> ConsoleTerminal::set_foreground(TermColor color) {
  current_.fg = color;
  apply();
  return true;
}

// Goes back to the colours recorded at construction, not to those in force before the last change.
platform::Result<bool> ConsoleTerminal::reset() {
  current_ = default_;
  apply();
  return true;
}

AnsiConsoleTerminal::AnsiConsoleTerminal(std::unique_ptr<OutputSink> out, bool is_terminal)
    : out_(std::move(out)), is_terminal_(is_terminal) {}

// Without a terminal the request succeeds and writes nothing, so redirected output holds no escape
// bytes.
platform::Result<bool> AnsiConsoleTerminal::set_foreground(TermColor color) {
  if (!is_terminal_) return true;
  const unsigned base = color > 7 ? 90 : 30;
  // Plain colours start at 30 and bright ones at 90: colour 1 gives code 31, colour 9 gives 90 + 1
  // = 91.
  const std::string sequence = "\x1b[" + std::to_string(base + color % 8) + "m";
  if (auto error = out_->write(sequence)) return std::move(*error);
  return true;
}

platform::Result<bool> AnsiConsoleTerminal::reset() {
  if (!is_terminal_) return true;
  if (auto error = out_->write("\x1b[0m")) return std::move(*error);
  return true;
}

}  // namespace runner
