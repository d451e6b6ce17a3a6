// Opening the terminal for standard output, and whether a run is coloured.
#include "platform/env.hpp"
#include "platform/stdio.hpp"
#include "runner/term/terminals.hpp"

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

std::unique_ptr<Terminal> open_output_terminal() {
  // Each failed step falls through to the next one silently.
  if (const auto term = platform::env_text("TERM")) {
    if (const auto path = find_description(*term)) {
      if (auto description = read_description_file(*path)) {
        return std::make_unique<DescribedTerminal>(std::move(description).value(), stdout_sink());
      }
    }
    if (platform::env_text("MSYSCON") == "mintty.exe") {
      return std::make_unique<DescribedTerminal>(builtin_cygwin_description(), stdout_sink());
    }
  }
  return open_console_terminal();
}

bool color_wanted(ColorChoice choice, bool no_capture) {
  switch (choice) {
    case ColorChoice::always: return true;
    case ColorChoice::never: return false;
    case ColorChoice::auto_: break;
  }
  return !no_capture && platform::stdout_is_terminal();
}

}  // namespace runner
