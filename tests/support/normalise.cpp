#include "normalise.hpp"

#include <algorithm>
#include <regex>
#include <string_view>
#include <utility>

#include "platform/fs.hpp"

namespace test_support {
namespace {

// The pattern over the lines that hold `key` only (no pattern spans lines): a run's output may
// be megabytes, where std::regex over the whole text takes seconds (minutes under TSan).
std::string replace_all(const std::string& text, std::string_view key, const std::regex& pattern,
                        const char* replacement) {
  std::string result;
  std::size_t done = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, done)) {
    const std::size_t line_feed = text.rfind('\n', at);
    const std::size_t start = std::max(done, line_feed == std::string::npos ? 0 : line_feed + 1);
    const std::size_t line_end = text.find('\n', at);
    const std::size_t end = line_end == std::string::npos ? text.size() : line_end + 1;
    result.append(text, done, start - done);
    result += std::regex_replace(text.substr(start, end - start), pattern, replacement);
    done = end;
  }
  result.append(text, done);
  return result;
}

}  // namespace

std::string normalise(const std::string& text, const Normalised& what) {
  static const std::regex thread_id(R"(' \([0-9]+\) panicked)");
  struct Time {
    std::string_view key;
    std::regex pattern;
    const char* replacement;
  };
  static const Time times[] = {
      {"finished in ", std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"), "finished in N.NNs"},
      {"s>", std::regex(R"( <[0-9]+\.[0-9]{3}s>)"), " <N.NNNs>"},
      {"\"exec_time\": ", std::regex(R"("exec_time": (?!0[ ,])(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)"), "\"exec_time\": T"},
      {"time=\"", std::regex(R"(time="(?!0")(0|[1-9][0-9]*)(\.[0-9]*[1-9])?")"), "time=\"T\""},
  };
  std::string result = text;
  if (what.thread_ids) result = replace_all(result, ") panicked", thread_id, "' (ID) panicked");
  for (const Time& time : times) result = replace_all(result, time.key, time.pattern, time.replacement);
  for (const std::string& folder : what.positions_in) {
    // A relative path only: an absolute one that passes through a folder of that name (a
    // build machine's /home/runner/...) is left alone.
    const std::regex position("(^|[^A-Za-z0-9_./-])(" + folder + R"(/[A-Za-z0-9_/]+\.cpp):[0-9]+:[0-9]+:)");
    result = replace_all(result, folder + "/", position, "$1$2:L:C:");
  }
  return result;
}

std::string with_native_separators(const std::string& text) {
  static const std::regex path(R"(tests/[a-z_/]+\.cpp)");
  std::string result;
  std::sregex_iterator it(text.begin(), text.end(), path), end;
  std::size_t done = 0;
  for (; it != end; ++it) {
    result.append(text, done, static_cast<std::size_t>(it->position()) - done);
    std::string file = it->str();
    for (char& c : file) {
      if (c == '/') c = platform::path_separator;
    }
    result += file;
    done = static_cast<std::size_t>(it->position() + it->length());
  }
  result.append(text, done);
  return result;
}

}  // namespace test_support
