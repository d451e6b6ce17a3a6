// The search for a terminal's compiled description: the directories named by the environment
// or the usual system ones, each holding <first character>/<name> or <hex code>/<name>. The
// environment is read here, once a run (read_terminal_environment), and handed in.
#include <filesystem>
#include <system_error>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "runner/term/description.hpp"

namespace runner {

namespace {

constexpr std::string_view empty_dirs_part = "/usr/share/terminfo";

// Going through std::u8string makes the path read the bytes as UTF-8 on every platform; a plain
// std::string would be taken in the system's own narrow encoding, which on Windows need not be
// UTF-8.
std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The first character of a UTF-8 name and its code point; a malformed lead byte stands alone.
struct FirstChar {
  std::string text;
  std::uint32_t code = 0;
};

// The name must not be empty, since its first byte is read at once; find_description_in checks
// that beforehand. For a name starting with the bytes C3 A9, the lead gives 3 and the next byte
// 0x29, so the code is 3 << 6 | 0x29 = 0xE9 and the text is both bytes.
FirstChar first_char(std::string_view name) {
  const auto lead = static_cast<unsigned char>(name[0]);
  std::size_t length = 1;
  std::uint32_t code = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else if (lead >= 0xE0) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    code = lead & 0x1Fu;
  }
  // A sequence cut short by the end of the name falls back to its lead byte, which also keeps the
  // loop below inside the name.
  if (length > name.size()) return {std::string(name.substr(0, 1)), lead};
  for (std::size_t i = 1; i < length; ++i) {
    const auto cont = static_cast<unsigned char>(name[i]);
    if ((cont & 0xC0) != 0x80) return {std::string(name.substr(0, 1)), lead};
    code = code << 6 | (cont & 0x3Fu);
  }
  return {std::string(name.substr(0, length)), code};
}

// Digits come out lowest first and are put in front, so 0x78 becomes "78" with no padding. The
// test at the end of the loop lets 0 still give "0".
std::string lower_hex(std::uint32_t code) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[code % 16]);
    code /= 16;
  } while (code != 0);
  return text;
}

// The error_code overload reports failures without throwing, so a path that cannot be examined
// does not end the whole search.
bool path_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(fs_path(path), ec);
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(fs_path(path), ec);
}

}  // namespace

TerminalEnvironment read_terminal_environment() {
  TerminalEnvironment env;
  env.term = platform::env_text("TERM");
  env.mintty = platform::env_text("MSYSCON") == "mintty.exe";
  // Taken as the path it is: bytes that are not text still name the directory.
  env.terminfo = platform::env_path("TERMINFO");
  env.terminfo_dirs = platform::env_text("TERMINFO_DIRS");
  env.home = platform::home_dir();
  return env;
}

std::vector<std::string> default_description_dirs(const TerminalEnvironment& env) {
  std::vector<std::string> dirs;
  if (env.home) dirs.push_back(platform::join_path(*env.home, ".terminfo"));
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
    dirs.emplace_back(dir);
  }
  return dirs;
}

std::vector<std::string> description_search_dirs(const TerminalEnvironment& env,
                                                 const std::vector<std::string>& defaults) {
  std::vector<std::string> dirs;
  if (env.terminfo) dirs.push_back(*env.terminfo);
  // Being set is what counts: an empty TERMINFO_DIRS still replaces the defaults and yields one
  // empty part. "/a::/b" gives /a, /usr/share/terminfo and /b, in that order.
  if (env.terminfo_dirs) {
    std::string_view rest = *env.terminfo_dirs;
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      dirs.emplace_back(part.empty() ? empty_dirs_part : part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    dirs.insert(dirs.end(), defaults.begin(), defaults.end());
  }
  return dirs;
}

std::optional<std::string> find_description_in(std::string_view name, const std::vector<std::string>& dirs) {
  if (name.empty()) return std::nullopt;
  const FirstChar first = first_char(name);
  const std::string file(name);
  for (const std::string& dir : dirs) {
    if (!is_directory(dir)) continue;
    // Both layouts are tried in one directory before the next, so directory order outranks layout.
    // For "xterm" that is x/xterm, then 78/xterm.
    for (const std::string& sub : {first.text, lower_hex(first.code)}) {
      std::string candidate = platform::join_path(platform::join_path(dir, sub), file);
      // Only existence is tested here. The contents are judged later by read_description_file, and
      // open_output_terminal does not come back for another candidate.
      if (path_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_description(std::string_view name, const TerminalEnvironment& env) {
  return find_description_in(name, description_search_dirs(env, default_description_dirs(env)));
}

}  // namespace runner
