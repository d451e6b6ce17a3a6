#pragma once
// Standard output as a byte stream with two colour operations.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/result.hpp"
#include "runner/term/terminal_environment.hpp"

namespace runner {

// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8-15 bright.
using TermColor = std::uint32_t;

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Writes every byte unchanged to standard output.
  virtual platform::IoStatus write(std::string_view bytes) = 0;
  virtual platform::IoStatus flush() = 0;
  // Each answers an I/O error or whether anything was emitted.
  virtual platform::Result<bool> set_foreground(TermColor color) = 0;
  virtual platform::Result<bool> reset() = 0;
};

// TERM's description, the built-in "cygwin" one under mintty, else the console terminal.
std::unique_ptr<Terminal> open_output_terminal(const TerminalEnvironment& env);
// Standard output for a report that is never coloured (a listing, or colour not wanted): the
// same bytes, with no description looked up and no console read.
std::unique_ptr<Terminal> open_plain_terminal();

}  // namespace runner
