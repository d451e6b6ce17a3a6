#include "win_cmdline.hpp"

namespace platform::detail {

void append_windows_arg(std::string& line, std::string_view arg) {
  const bool plain = !arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos;
  if (plain) {
    line.append(arg);
    return;
  }
  line.push_back('"');
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The backslashes before a quote are escapes themselves, and the quote needs one.
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  // Backslashes before the closing quote would escape it: double them.
  line.append(backslashes * 2, '\\');
  line.push_back('"');
}

}  // namespace platform::detail
