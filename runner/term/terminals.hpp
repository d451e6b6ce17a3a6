#pragma once
// The terminals behind open_output_terminal: one driven by a terminal description, one by the
// Windows console's text attributes, and the ANSI stand-in for the console elsewhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "runner/term/description.hpp"
#include "runner/term/output_sink.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

class DescribedTerminal final : public Terminal {
 public:
  DescribedTerminal(TermDescription description, std::unique_ptr<OutputSink> out);

  platform::IoStatus write(std::string_view bytes) override { return out_->write(bytes); }
  platform::IoStatus flush() override { return out_->flush(); }
  platform::Result<bool> set_foreground(TermColor color) override;
  platform::Result<bool> reset() override;

  std::uint32_t colour_count() const noexcept { return colour_count_; }
  const TermDescription& description() const noexcept { return description_; }

 private:
  platform::Result<bool> emit(const std::string& cap, std::span<const std::int32_t> params);

  std::unique_ptr<OutputSink> out_;
  TermDescription description_;
  std::uint32_t colour_count_ = 0;
};

// The console's 3-bit colour codes run blue-green-red; the terminal numbering runs
// red-green-blue. The mapping swaps bits 0 and 2 and is its own inverse.
std::uint16_t console_colour_bits(TermColor color) noexcept;  // of color % 8
struct ConsoleColours {
  TermColor fg = 7;
  TermColor bg = 0;
};
ConsoleColours colours_from_attributes(std::uint16_t attributes) noexcept;
std::uint16_t attributes_from_colours(TermColor fg, TermColor bg) noexcept;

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
  ConsoleColours default_;
  ConsoleColours current_;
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

// The last step of open_output_terminal: ConsoleTerminal on Windows, AnsiConsoleTerminal
// elsewhere, both on standard output.
std::unique_ptr<Terminal> open_console_terminal();

}  // namespace runner
