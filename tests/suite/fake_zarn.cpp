// A zarn that misbehaves on request, for the intake cases' failure paths. Configured by the
// environment it inherits:
//   FAKE_ZARN_STDOUT, FAKE_ZARN_STDERR  bytes to write (escapes \xHH, \n, \\ decoded), written
//                                       unchanged (no newline translation on Windows);
//                                       stderr defaults to "NEW-ALARM-SCHEDULED\n"
//   FAKE_ZARN_PAD                       a count N: standard error is N dots, the bytes above,
//                                       then N dots again, so the bytes lie beyond what a run
//                                       keeps of a long output
//   FAKE_ZARN_EXIT                      exit code, default 0
//   FAKE_ZARN_DUMP                      a file to write first: the arguments, the input, the
//                                       current directory, the home variables and every entry
//                                       under HOME with its content, one line each
// It always reads standard input to its end, so a suite that left the input open would hang
// here instead of passing unnoticed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/args.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/stdio.hpp"

namespace {

namespace fs = std::filesystem;

std::string env_or(std::string_view name, std::string fallback) {
  auto value = platform::env_get(name);
  return value ? value->text : fallback;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

// One line per item: line feeds and other control bytes are escaped (backslashes are not, so
// Windows paths read as they are).
std::string escape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

fs::path to_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string to_text(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string read_stdin() {
  std::string bytes;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.append(chunk, got);
  return bytes;
}

std::string home_listing(const std::string& home) {
  std::vector<std::string> lines;
  std::error_code error;
  for (fs::recursive_directory_iterator it(to_path(home), error), end; !error && it != end; it.increment(error)) {
    const std::string relative = to_text(fs::relative(it->path(), to_path(home)));
    if (it->is_directory()) {
      lines.push_back("entry " + relative + "/\n");
    } else {
      auto content = platform::read_file(to_text(it->path()));
      lines.push_back("entry " + relative + " " + (content ? escape(content.value()) : "(unreadable)") + "\n");
    }
  }
  if (error) lines.push_back("listing error " + error.message() + "\n");
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
  const std::string input = read_stdin();

  if (auto dump_path = platform::env_get("FAKE_ZARN_DUMP")) {
    std::string dump;
    for (std::size_t i = 1; i < arguments.args.size(); ++i) dump += "arg " + escape(arguments.args[i]) + "\n";
    dump += "stdin " + escape(input) + "\n";
    std::error_code ignored;
    dump += "cwd " + to_text(fs::current_path(ignored)) + "\n";
    for (const char* name : {"HOME", "USERPROFILE", "QORV_HOME", "FAKE_ZARN_INHERITED"}) {
      dump += std::string(name) + " " + env_or(name, "(unset)") + "\n";
    }
    if (auto home = platform::env_get("HOME")) dump += home_listing(home->text);
    if (platform::write_file(dump_path->text, dump)) return 120;
  }

  (void)platform::write_all(platform::StdStream::out, decode(env_or("FAKE_ZARN_STDOUT", "")));
  const std::string pad(std::strtoull(env_or("FAKE_ZARN_PAD", "0").c_str(), nullptr, 10), '.');
  (void)platform::write_all(platform::StdStream::err,
                            pad + decode(env_or("FAKE_ZARN_STDERR", "NEW-ALARM-SCHEDULED\\n")) + pad);
  return std::atoi(env_or("FAKE_ZARN_EXIT", "0").c_str());
}
