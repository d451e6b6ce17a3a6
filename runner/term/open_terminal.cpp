// Opening the terminal for standard output.
#include "platform/console.hpp"
#include "platform/stdio.hpp"
#include "runner/term/console_terminal.hpp"
#include "runner/term/described_terminal.hpp"
#include "runner/term/description.hpp"

namespace runner {

namespace {

class StdoutSink final : public OutputSink {
 public:
  platform::IoStatus write(std::string_view bytes) override {
    return platform::write_all(platform::StdStream::out, bytes);
  }
  platform::IoStatus flush() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<OutputSink> stdout_sink() { return std::make_unique<StdoutSink>(); }

std::unique_ptr<Terminal> open_output_terminal(const TerminalEnvironment& env) {
  // Each failed step falls through to the next one silently.
  if (env.term) {
    if (const auto path = find_description(*env.term, env)) {
      if (auto description = read_description_file(*path)) {
        return std::make_unique<DescribedTerminal>(std::move(description).value(), stdout_sink());
      }
    }
    if (env.mintty) {
      return std::make_unique<DescribedTerminal>(builtin_cygwin_description(), stdout_sink());
    }
  }
  return open_console_terminal();
}

// The ANSI terminal told that standard output is no terminal writes the bytes and no colour.
std::unique_ptr<Terminal> open_plain_terminal() { return std::make_unique<AnsiConsoleTerminal>(stdout_sink(), false); }

std::unique_ptr<Terminal> open_console_terminal() {
  if (platform::system_has_console()) {
    return std::make_unique<ConsoleTerminal>(stdout_sink(), stdout_console_access());
  }
  // No console to colour: ANSI colour sequences take its place on a terminal.
  return std::make_unique<AnsiConsoleTerminal>(stdout_sink(), platform::stdout_is_terminal());
}

}  // namespace runner
