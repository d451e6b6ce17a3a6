#pragma once
// The command-line parse: the argument list in, one of four outcomes out.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/cli/options.hpp"

namespace runner {

// `-h`/`--help` was given: the caller prints `text` on standard output and exits with 0.
struct HelpRequested {
  std::string text;

  bool operator==(const HelpRequested&) const = default;
};
// A bad command line: the caller writes "error: " + message + "\n" to standard error, exit 101.
struct ParseError {
  std::string message;

  bool operator==(const ParseError&) const = default;
};
// A malformed environment setting: the caller writes a failure report carrying the message
// to standard error, exit 101.
struct FatalSetting {
  std::string message;

  bool operator==(const FatalSetting&) const = default;
};
// The record. With `logfile_warning` the caller writes "warning: `--logfile` is deprecated"
// (no line break) to standard error and goes on.
struct Parsed {
  RunOptions options;
  bool logfile_warning = false;

  bool operator==(const Parsed&) const = default;
};

using ParseOutcome = std::variant<Parsed, HelpRequested, ParseError, FatalSetting>;

inline constexpr std::string_view logfile_warning_text = "warning: `--logfile` is deprecated";

// `args[0]` is the program's name (the list may be empty). Reads the environment settings
// the options call for. Throws std::logic_error when the option table itself is faulty.
ParseOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace runner
