// publish_file in this process, where the temporary name of its first attempt is known: a name
// planted there is refused, never written through, and writers in several threads never share
// a half-written name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/fs.hpp"
#include "platform/tempdir.hpp"

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Everything a folder holds, in name order: a link with where it leads, a file with its content.
std::string described_folder(const std::string& dir) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const fs::path& path : entries) {
    out += path.filename().string();
    if (fs::is_symlink(fs::symlink_status(path))) {
      out += " -> " + fs::read_symlink(path).string() + "\n";
    } else {
      auto content = platform::read_file(path.string());
      out += ": `" + (content ? content.value() : "unreadable") + "`\n";
    }
  }
  return out;
}

TEST(PublishFile, PlantedTemporaryNameIsNeverWrittenThrough) {
  struct Case {
    const char* what;
    bool victim_exists;
    std::string folder_after;
  };
  const std::string planted = ".report.xml." + std::to_string(::getpid()) + ".tmp";
  const Case cases[] = {
      {"a link to a file", true, planted + " -> victim.xml\nreport.xml: `new`\nvictim.xml: `victim`\n"},
      // Creating through it would make a file wherever the link leads.
      {"a link to nothing", false, planted + " -> victim.xml\nreport.xml: `new`\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dir = platform::TempDir::create();
    ASSERT_TRUE(dir.ok());
    const std::string root = dir.value().path();
    if (c.victim_exists) {
      ASSERT_FALSE(platform::write_file(platform::join_path(root, "victim.xml"), "victim"));
    }
    ASSERT_EQ(::symlink("victim.xml", platform::join_path(root, planted).c_str()), 0);
    const platform::IoStatus status = platform::publish_file(platform::join_path(root, "report.xml"), "new");
    EXPECT_FALSE(status) << status->debug();
    EXPECT_EQ(described_folder(root), c.folder_after);
  }
}
#endif

// Every thread of this process tries the same first name: all but one take another, and each
// publication is whole.
TEST(PublishFile, ThreadsPublishingOneFileEachSucceed) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string file = platform::join_path(dir.value().path(), "report.xml");
  constexpr int writers = 6;
  constexpr int rounds = 20;
  std::set<std::string> contents;
  for (int w = 0; w < writers; ++w) contents.insert(std::string(1 << 16, static_cast<char>('a' + w)));
  std::vector<std::string> failures(writers);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      const std::string mine(1 << 16, static_cast<char>('a' + w));
      for (int r = 0; r < rounds; ++r) {
        if (auto error = platform::publish_file(file, mine)) failures[w] += error->debug() + "\n";
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<std::string>(writers));
  auto content = platform::read_file(file);
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(contents.count(content.value()), 1u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.value().path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"report.xml"});
}

}  // namespace
