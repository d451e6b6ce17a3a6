#pragma once
// A fixture for the terminal tests that build description folders: the terminal variables
// cleared, and a temporary directory as the root of the scratch tree.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/fs.hpp"
#include "platform/tempdir.hpp"
#include "term_env.hpp"

namespace term_test {

class TermScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::TempDir::create();
    ASSERT_TRUE(dir);
    root_.emplace(std::move(dir).value());
  }

  // A "/"-separated path under the root, joined the platform's way.
  std::string path(const std::string& relative) const {
    std::string result = root_->path();
    std::size_t start = 0;
    while (start <= relative.size()) {
      const std::size_t slash = relative.find('/', start);
      result = platform::join_path(result, relative.substr(start, slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return result;
  }

  TermEnv env_;
  std::optional<platform::TempDir> root_;
};

}  // namespace term_test
