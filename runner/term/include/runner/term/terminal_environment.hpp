#pragma once
// What the terminal lookup takes from the process's environment: the terminal's name and where
// its description may be. Read once, by whoever opens the terminal, and handed to the lookup.

#include <optional>
#include <string>

namespace runner {

struct TerminalEnvironment {
  std::optional<std::string> term;           // TERM
  bool mintty = false;                       // MSYSCON is mintty.exe
  std::optional<std::string> terminfo;       // TERMINFO, taken as the path it is
  std::optional<std::string> terminfo_dirs;  // TERMINFO_DIRS
  std::optional<std::string> home;           // the user's home directory
};

TerminalEnvironment read_terminal_environment();

}  // namespace runner
