// Every compiled description of the machine against the system's own terminal tools: which
// colours and reset strings it has (infocmp), and the bytes tput writes for the colours the
// report uses (setaf 1 to 3) and for the reset. The tools run in two batched shell scripts,
// one child process each, rather than one test case a description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "runner/term/expand.hpp"
#include "runner/term/described_terminal.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

class StringSink final : public OutputSink {
 public:
  explicit StringSink(std::string& bytes) : bytes_(bytes) {}
  platform::IoStatus write(std::string_view bytes) override {
    bytes_ += bytes;
    return std::nullopt;
  }
  platform::IoStatus flush() override { return std::nullopt; }

 private:
  std::string& bytes_;
};

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// One description file: the directory tput is pointed at, its name there, its path.
struct Description {
  std::string dir;
  std::string name;
  std::string path;
};

// Every description file under the machine's directories, each once: an alias is a link to
// the file it names.
std::vector<Description> machine_descriptions() {
  std::set<fs::path> seen;
  std::vector<Description> found;
  for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code ec;
    for (const auto& sub : fs::directory_iterator(root, ec)) {
      if (!sub.is_directory(ec)) continue;
      for (const auto& entry : fs::directory_iterator(sub.path(), ec)) {
        if (!entry.is_regular_file(ec)) continue;  // follows links
        const fs::path file = fs::canonical(entry.path(), ec);
        if (ec || !seen.insert(file).second) continue;
        found.push_back({utf8(file.parent_path().parent_path()), utf8(file.filename()), utf8(file)});
      }
    }
  }
  return found;
}

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (char c : word) {
    if (c == '\'') text += "'\\''";
    else text += c;
  }
  return text + "'";
}

// Runs the lines in two shells at once (the machine's cores are few; more would not help).
void run_in_two_shells(const std::string& dir, const std::vector<std::string>& lines) {
  std::string halves[2];
  for (std::size_t i = 0; i < lines.size(); ++i) halves[i % 2] += lines[i] + "\n";
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(platform::write_file(platform::join_path(dir, "half" + std::to_string(i)), halves[i]));
  }
  const std::string both = "sh " + quoted(platform::join_path(dir, "half0")) + " & sh " +
                           quoted(platform::join_path(dir, "half1")) + "; wait\n";
  auto out = platform::Command("sh").arg("-c").arg(both).run();
  ASSERT_TRUE(out) << out.error().debug();
  EXPECT_EQ(out.value().stderr_bytes, "");
}

// What infocmp shows of a description: the capabilities present (a cancelled one, "name@",
// is not) and the colour count.
struct Capabilities {
  std::set<std::string> strings;
  std::optional<std::uint32_t> colors;
};

Capabilities parse_infocmp(const std::string& source) {
  Capabilities caps;
  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t end = std::min(source.find('\n', at), source.size());
    const std::string line = source.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != '\t') continue;  // comments and the names line
    const std::size_t mark = line.find_first_of("=#@,", 1);
    if (mark == std::string::npos) continue;
    const std::string name = line.substr(1, mark - 1);
    if (line[mark] == '=') caps.strings.insert(name);
    if (line[mark] == '#' && name == "colors") {
      caps.colors = static_cast<std::uint32_t>(std::strtoul(line.c_str() + mark + 1, nullptr, 0));
    }
  }
  return caps;
}

std::string shown(const std::string& bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
      text += "\\E";
    } else if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 0xF];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::string read_or_empty(const std::string& path) {
  auto bytes = platform::read_file(path);
  return bytes ? std::move(bytes).value() : std::string();
}

TEST(MachineDescriptions, EveryOneGivesTputsBytesForTheReportsColoursAndReset) {
  auto tools = platform::Command("sh").arg("-c").arg("command -v tput && command -v infocmp").run();
  if (!tools || !tools.value().status.success()) {
    GTEST_SKIP() << "tput and infocmp (ncurses-bin) are not here to compare with";
  }
  const std::vector<Description> descriptions = machine_descriptions();
  ASSERT_FALSE(descriptions.empty()) << "no compiled descriptions under the terminfo directories";
  auto scratch = platform::TempDir::create();
  ASSERT_TRUE(scratch);
  const std::string dir = scratch.value().path();
  auto file = [&dir](std::size_t i, const std::string& what) {
    return platform::join_path(dir, std::to_string(i) + "." + what);
  };
  // TERMINFO first makes both tools read exactly this file.
  auto tput = [](const Description& d) { return "TERMINFO=" + quoted(d.dir) + " tput -T " + quoted(d.name); };

  // First what each description has, then only the strings it has: tput treats the words
  // after a capability without parameters as further capability names.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    lines.push_back("TERMINFO=" + quoted(descriptions[i].dir) + " infocmp -1 " + quoted(descriptions[i].name) +
                    " >" + quoted(file(i, "src")) + " 2>/dev/null");
  }
  ASSERT_NO_FATAL_FAILURE(run_in_two_shells(dir, lines));
  std::vector<Capabilities> caps;
  lines.clear();
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    caps.push_back(parse_infocmp(read_or_empty(file(i, "src"))));
    const Description& d = descriptions[i];
    if (caps[i].strings.contains("setaf")) {
      for (const char* n : {"1", "2", "3"}) {
        lines.push_back(tput(d) + " setaf " + n + " >" + quoted(file(i, std::string("setaf") + n)) +
                        " 2>/dev/null </dev/null");
      }
    }
    // The reset is expanded with every parameter 0; tput needs them spelt out.
    for (const char* reset : {"sgr0", "sgr 0 0 0 0 0 0 0 0 0", "op"}) {
      const std::string name = std::string(reset).substr(0, std::string(reset).find(' '));
      if (!caps[i].strings.contains(name)) continue;
      lines.push_back(tput(d) + " " + reset + " >" + quoted(file(i, "reset")) + " 2>/dev/null </dev/null");
      break;
    }
  }
  ASSERT_NO_FATAL_FAILURE(run_in_two_shells(dir, lines));

  // Every difference, one line each, so a failure shows them all at once.
  std::vector<std::string> differences;
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    const Description& d = descriptions[i];
    auto description = read_description_file(d.path);
    if (!description) {
      differences.push_back(d.path + ": " + description.error().message);
      continue;
    }
    const Capabilities& has = caps[i];
    std::string bytes;
    DescribedTerminal t(description.value(), std::make_unique<StringSink>(bytes));
    const bool coloured = has.strings.contains("setaf") && has.strings.contains("setab");
    const std::uint32_t count = coloured ? has.colors.value_or(0) : 0;
    if (t.color_count() != count) {
      differences.push_back(d.path + ": " + std::to_string(t.color_count()) + " colours, infocmp " +
                            std::to_string(count));
    }
    for (TermColor c = 1; c <= 3; ++c) {
      bytes.clear();
      auto set = t.set_foreground(c);
      const std::string expected = c < count ? read_or_empty(file(i, "setaf" + std::to_string(c))) : "";
      if (!set || bytes != expected) {
        differences.push_back(d.path + ": setaf " + std::to_string(c) + " " + shown(bytes) + ", tput " +
                              shown(expected));
      }
    }
    bytes.clear();
    auto reset = t.reset();
    std::string expected = read_or_empty(file(i, "reset"));
    // tput runs a string through the parameter language only when it uses parameters ("%p");
    // any other it writes as it stands, delays aside. For a reset string of that kind holding
    // other "%" sequences tput cannot show the expansion, so the check is that tput wrote the
    // string as it stands and we its expansion (nothing where the string does not expand).
    const std::string* reset_string = nullptr;
    for (const char* name : {"sgr0", "sgr", "op"}) {
      const auto cap = description.value().strings.find(name);
      if (cap == description.value().strings.end()) continue;
      reset_string = &cap->second;
      break;
    }
    if (reset_string != nullptr && reset_string->find('%') != std::string::npos &&
        reset_string->find("%p") == std::string::npos) {
      if (expected != drop_delays(*reset_string)) {
        differences.push_back(d.path + ": tput expanded the reset string " + shown(*reset_string) + " to " +
                              shown(expected));
      }
      CapVariables vars;
      auto expansion = expand_capability(*reset_string, {}, vars);
      expected = expansion ? drop_delays(expansion.value()) : "";
    }
    if (!reset || bytes != expected) {
      differences.push_back(d.path + ": reset " + shown(bytes) + ", tput " + shown(expected));
    }
  }
  EXPECT_EQ(differences, std::vector<std::string>{});
}

}  // namespace
}  // namespace runner
