// The Windows console's text attributes behind standard output.
#include "runner/term/terminals.hpp"

namespace runner {

std::unique_ptr<Terminal> open_console_terminal() {
  return std::make_unique<ConsoleTerminal>(stdout_sink(), stdout_console_access());
}

}  // namespace runner
