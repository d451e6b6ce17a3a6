#include "normalise.hpp"

#include <regex>
#include <utility>

#include "platform/fs.hpp"

namespace test_support {
namespace {

std::string replace_all(const std::string& text, const std::regex& pattern, const char* replacement) {
  return std::regex_replace(text, pattern, replacement);
}

}  // namespace

std::string normalise(const std::string& text, const Normalised& what) {
  static const std::regex thread_id(R"(' \([0-9]+\) panicked)");
  static const std::pair<std::regex, const char*> times[] = {
      {std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"), "finished in N.NNs"},
      {std::regex(R"( <[0-9]+\.[0-9]{3}s>)"), " <N.NNNs>"},
      {std::regex(R"("exec_time": (?!0[ ,])(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)"), "\"exec_time\": T"},
      {std::regex(R"(time="(?!0")(0|[1-9][0-9]*)(\.[0-9]*[1-9])?")"), "time=\"T\""},
  };
  std::string result = text;
  if (what.thread_ids) result = replace_all(result, thread_id, "' (ID) panicked");
  for (const auto& [pattern, replacement] : times) result = replace_all(result, pattern, replacement);
  for (const std::string& folder : what.positions_in) {
    // A relative path only: an absolute one that passes through a folder of that name (a
    // build machine's /home/runner/...) is left alone.
    const std::regex position("(^|[^A-Za-z0-9_./-])(" + folder + R"(/[A-Za-z0-9_/]+\.cpp):[0-9]+:[0-9]+:)");
    result = replace_all(result, position, "$1$2:L:C:");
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
