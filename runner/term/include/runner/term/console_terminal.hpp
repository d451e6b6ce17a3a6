#pragma once
// The terminals for a console without a terminal description: the Windows console's text
// attributes, and the ANSI stand-in for the console elsewhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runner/term/output_sink.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

// The console's 3-bit colour codes run blue-green-red; the terminal numbering runs
// red-green-blue. The mapping swaps bits 0 and 2 and is its own inverse.
std::uint16_t console_color_bits(TermColor color) noexcept;  // of color % 8
struct ConsoleColors {
  TermColor fg = 7;
  TermColor bg = 0;
};
ConsoleColors colors_from_attributes(std::uint16_t attributes) noexcept;
std::uint16_t attributes_from_colors(TermColor fg, TermColor bg) noexcept;

// How a ConsoleTerminal reaches the console (platform/console.hpp in the program).
struct ConsoleAttributeAccess {
  std::function<std::optional<std::uint16_t>()> read;
  std::function<bool(std::uint16_t)> write;  // false when not applied (ignored)
};
ConsoleAttributeAccess stdout_console_access();

class ConsoleTerminal final : public Terminal {
 public:
  ConsoleTerminal(std::unique_ptr<OutputSink> out, ConsoleAttributeAccess console);

  platform::IoStatus write(std::string_view bytes) override { return out_->write(bytes); }
  platform::IoStatus flush() override { return out_->flush(); }
  platform::Result<bool> set_foreground(TermColor color) override;
  platform::Result<bool> reset() override;

  TermColor default_fg() const noexcept { return default_.fg; }
  TermColor default_bg() const noexcept { return default_.bg; }
  TermColor current_fg() const noexcept { return current_.fg; }
  TermColor current_bg() const noexcept { return current_.bg; }

 private:
  void apply();

  std::unique_ptr<OutputSink> out_;
  ConsoleAttributeAccess console_;
  ConsoleColors default_;
  ConsoleColors current_;
};

// Where there is no Windows console: SGR 30-37 / 90-97 and SGR 0 in the output, only when
// standard output is a terminal. Like the console, it always reports that it acted.
class AnsiConsoleTerminal final : public Terminal {
 public:
  AnsiConsoleTerminal(std::unique_ptr<OutputSink> out, bool is_terminal);

  platform::IoStatus write(std::string_view bytes) override { return out_->write(bytes); }
  platform::IoStatus flush() override { return out_->flush(); }
  platform::Result<bool> set_foreground(TermColor color) override;
  platform::Result<bool> reset() override;

 private:
  std::unique_ptr<OutputSink> out_;
  bool is_terminal_;
};

// ConsoleTerminal where the system has a console, AnsiConsoleTerminal elsewhere, both on
// standard output: the last step of open_output_terminal.
std::unique_ptr<Terminal> open_console_terminal();

}  // namespace runner
