/*
 * Checks the life of a temporary directory: how it is named and placed, that it goes with its
 * contents when its owner does, that a move hands over that duty, and that names stay distinct
 * across threads. The tests copy the path into a string that outlives the owner, because after the
 * destructor has run the path is all that is left to check with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "platform/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TempDir;

// A failed creation becomes an exception carrying the debug text, so a test never goes on without
// a directory. The result is moved out, leaving the caller as the owner.
TempDir make() {
  auto dir = TempDir::create();
  if (!dir) throw std::runtime_error(dir.error().debug());
  return std::move(dir).value();
}

TEST(TempDir, FreshEmptyDirectoryWithTheNameForm) {
  TempDir dir = make();
  fs::path path(dir.path());
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
      << dir.path();
  // The system's temporary directory, written with or without a final separator.
  fs::path temp = fs::temp_directory_path();
  // "/tmp/" has an empty last component, and its parent_path is "/tmp", the form that
  // path.parent_path() gives.
  if (!temp.has_filename()) temp = temp.parent_path();
  EXPECT_EQ(path.parent_path(), temp) << dir.path();
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(fs::is_empty(path));
}

TEST(TempDir, RemovedWithItsContents) {
  std::string path;
  {
    TempDir dir = make();
    path = dir.path();
    ASSERT_FALSE(platform::create_dir_all(platform::join_path(path, "a/b/c")));
    ASSERT_FALSE(platform::write_file(platform::join_path(path, "a/b/c/file"), "x"));
    ASSERT_FALSE(platform::write_file(platform::join_path(path, "top"), "y"));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, RemovedByTheOwnerAfterAMove) {
  std::string path;
  {
    TempDir first = make();
    path = first.path();
    TempDir second = std::move(first);
    // An empty path marks the moved-from object as owning nothing, so its destructor must leave
    // the directory alone.
    EXPECT_TRUE(first.path().empty());
    EXPECT_TRUE(fs::exists(path));
    TempDir third = make();
    const std::string replaced = third.path();
    third = std::move(second);  // the directory third held goes at once
    EXPECT_FALSE(fs::exists(replaced));
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

// Many at once from several threads: all distinct, all there while held.
TEST(TempDir, UniqueUnderConcurrency) {
  constexpr int threads = 4, each = 50;
  // The outer vector has its full size before the threads start and each thread appends to its own
  // inner one, so no lock is needed.
  std::vector<std::vector<TempDir>> held(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&held, t] {
      for (int i = 0; i < each; ++i) {
        auto dir = TempDir::create();
        // A failed creation is passed over here and shows up as a count below 200 at the end.
        if (dir) held[t].push_back(std::move(dir).value());
      }
    });
  }
  for (auto& w : workers) w.join();
  std::set<std::string> names;
  for (const auto& list : held) {
    for (const auto& dir : list) {
      names.insert(dir.path());
      EXPECT_TRUE(fs::is_directory(dir.path()));
    }
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(threads * each));
}

}  // namespace
