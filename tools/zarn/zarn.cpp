// The stand-in zarn: just enough of `zarn new-alarm ID WHEN` for the intake suite to drive.
//
//   zarn new-alarm ID WHEN --message-file PATH   body read from the file
//   zarn new-alarm ID WHEN -- BODY               body given as one positional argument
//   zarn new-alarm ID WHEN                       body read from standard input
//
// An accepted body ends with "NEW-ALARM-SCHEDULED" on standard error and exit status 0. A bad
// command line, an unreadable message file or an empty body gives "NEW-ALARM-INVALID" and a
// reason, exit status 2. Standard input is read only when the body came no other way, so the
// tool never waits for input it does not need.

#include <array>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRejected = 2;

constexpr std::string_view kUsage = "usage: zarn new-alarm ID WHEN [--message-file PATH | -- BODY]";

int reject(std::string_view reason) {
  std::cerr << "NEW-ALARM-INVALID: " << reason << '\n';
  return kRejected;
}

bool is_blank(std::string_view body) {
  for (char c : body) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i] == '\\' ? '/' : text[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// A POSIX-emulation shell on Windows (Git Bash, MSYS2, Cygwin) rewrites an argument that
// starts with '/' into a drive path under its own installation directory, so "/gsd-plan-phase"
// arrives as "C:/Program Files/Git/gsd-plan-phase". Such a body is never what the user typed.
bool looks_msys_mangled(std::string_view body) {
  if (body.size() < 3 || std::isalpha(static_cast<unsigned char>(body[0])) == 0 || body[1] != ':' ||
      (body[2] != '/' && body[2] != '\\')) {
    return false;
  }
  static constexpr std::array<std::string_view, 9> kInstallDirs = {
      "Program Files/Git/",
      "Program Files (x86)/Git/",
      "Git/",
      "msys64/",
      "msys32/",
      "msys2/",
      "tools/msys64/",
      "cygwin64/",
      "cygwin/",
  };
  std::string_view rest = body.substr(3);
  for (std::string_view dir : kInstallDirs) {
    if (starts_with_ignoring_case(rest, dir)) return true;
  }
  return false;
}

// stdio rather than a stream: a read error (a directory, say) must not pass for an empty file.
std::optional<std::string> read_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string body;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) body.append(chunk.data(), got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return body;
}

int new_alarm(const std::vector<std::string>& args) {
  if (args.size() < 2) return reject(kUsage);
  const std::string& id = args[0];
  const std::string& when = args[1];
  if (id.empty() || when.empty()) return reject("the alarm id and the time must not be empty");
  if (id.starts_with("--") || when.starts_with("--")) {
    return reject(kUsage);
  }

  std::optional<std::string> message_file;
  std::optional<std::string> positional;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--message-file") {
      if (message_file || i + 1 >= args.size()) return reject("--message-file takes one path, once");
      message_file = args[++i];
    } else if (a == "--") {
      if (i + 2 != args.size()) return reject("exactly one body argument must follow --");
      positional = args[++i];
    } else {
      return reject("unexpected argument: " + a);
    }
  }
  if (message_file && positional) return reject("give the body either with --message-file or after --, not both");

  std::string body;
  if (positional) {
    if (looks_msys_mangled(*positional)) {
      return reject("body \"" + *positional +
                    "\" looks MSYS-mangled: a POSIX-emulation shell rewrote it into a path under its "
                    "installation directory; pass the body with --message-file or on standard input");
    }
    body = *positional;
  } else if (message_file) {
    std::optional<std::string> text = read_file(*message_file);
    if (!text) return reject("cannot read the message file " + *message_file);
    body = std::move(*text);
  } else {
    body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  if (is_blank(body)) return reject("the alarm body is empty");

  std::cerr << "alarm " << id << " at " << when << ": " << body.size() << " bytes of body\n"
            << "NEW-ALARM-SCHEDULED\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty() || args[0] != "new-alarm") {
    return reject(kUsage);
  }
  args.erase(args.begin());
  return new_alarm(args);
}
