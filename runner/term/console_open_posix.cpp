// No Windows console here: ANSI colour sequences take its place on a terminal.
#include "platform/stdio.hpp"
#include "runner/term/terminals.hpp"

namespace runner {

std::unique_ptr<Terminal> open_console_terminal() {
  return std::make_unique<AnsiConsoleTerminal>(stdout_sink(), platform::stdout_is_terminal());
}

}  // namespace runner
