#pragma once
// Compiled terminal descriptions: finding the file for a terminal name and reading it.

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runner/term/term_result.hpp"
#include "runner/term/terminal_environment.hpp"

namespace runner {

struct TermDescription {
  std::vector<std::string> names;                // in file order
  std::set<std::string> booleans;                // present boolean capabilities
  std::map<std::string, std::uint32_t> numbers;  // present numeric capabilities
  std::map<std::string, std::string> strings;    // present string capabilities (raw bytes)
};

// Reads the compiled format (16-bit numbers, magic 0o432, or 32-bit numbers, magic 0o1036).
// Reads only as many bytes as the header announces, so an endless stream cannot hold it up.
TermResult<TermDescription> read_description(std::istream& in);
TermResult<TermDescription> read_description(std::string_view bytes);
// Opens and reads the file at `path` (UTF-8). Anything but a regular file is refused without
// being opened, so a FIFO or a device at that path never blocks.
TermResult<TermDescription> read_description_file(const std::string& path);

// The description used under mintty when TERM names nothing readable.
TermDescription builtin_cygwin_description();

// ~/.terminfo (when there is a home directory), then the system directories.
std::vector<std::string> default_description_dirs(const TerminalEnvironment& env);
// TERMINFO, then TERMINFO_DIRS (an empty part is /usr/share/terminfo) or else `defaults`.
std::vector<std::string> description_search_dirs(const TerminalEnvironment& env,
                                                 const std::vector<std::string>& defaults);
// The first existing candidate <dir>/<first char>/<name> or <dir>/<hex of first char>/<name>
// in the existing directories of `dirs`; nothing for an empty name.
std::optional<std::string> find_description_in(std::string_view name, const std::vector<std::string>& dirs);
// find_description_in over description_search_dirs(env, default_description_dirs(env)).
std::optional<std::string> find_description(std::string_view name, const TerminalEnvironment& env);

}  // namespace runner
