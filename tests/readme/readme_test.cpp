// The README's "Writing your own suite": the example files appear in it verbatim, and the run
// it shows is what the example prints (thread ids and the duration aside).

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/process.hpp"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The body of the fenced block that follows the line `opening` in the README.
std::string block_after(const std::string& readme, const std::string& opening) {
  const std::size_t at = readme.find(opening);
  if (at == std::string::npos) return "<no block after " + opening + ">";
  const std::size_t start = at + opening.size();
  const std::size_t end = readme.find("```\n", start);
  return end == std::string::npos ? "<unclosed block>" : readme.substr(start, end - start);
}

TEST(Readme, ShowsTheExampleFilesVerbatim) {
  const std::string readme = read_text(README_FILE);
  for (const char* file : {"my_suite.cpp", "my_threads.cpp", "my_suite_gtest.cpp"}) {
    const std::string text = read_text(std::string(EXAMPLE_DIR) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_NE(readme.find("```cpp\n" + text + "```\n"), std::string::npos) << file << " is not in the README as it is";
  }
}

TEST(Readme, ShowsWhatTheExamplePrints) {
  const std::string readme = read_text(README_FILE);
  platform::Command cmd(EXAMPLE_SUITE);
  cmd.args({"--test-threads", "1"});
  cmd.env("INTAKE_BACKTRACE", "0");
  auto result = cmd.run();
  ASSERT_TRUE(result.ok()) << result.error().debug();
  const platform::Output& out = result.value();
  EXPECT_EQ(out.status.code, 101u);
  std::string shown = std::regex_replace(out.stdout_bytes, std::regex(R"(' \([0-9]+\) panicked at )"),
                                         "' (20517) panicked at ");
  shown = std::regex_replace(shown, std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"), "finished in 0.00s");
  EXPECT_EQ(shown, block_after(readme, "```text\n$ my_suite --test-threads 1\n"));
}

}  // namespace
