// The JUnit file of XML_OUTPUT_FILE over whatever the user's path names: a regular file or
// nothing is replaced in one step, a link, a FIFO or a device is written through and kept, and
// runs that write the same file at once each succeed and leave one whole document.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "normalise.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kFixture = E2E_FIXTURE;
const std::vector<std::string> kPassing = {"--test-threads", "1", "passing_quiet"};

platform::Output run(const std::vector<std::string>& args, const std::string& report_file) {
  platform::Command cmd(kFixture);
  cmd.args(args);
  cmd.env("INTAKE_BACKTRACE", "0");
  cmd.env("INTAKE_UNSTABLE_OPTIONS", "1");
  if (!report_file.empty()) cmd.env("XML_OUTPUT_FILE", report_file);
  auto result = cmd.run();
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().debug());
  if (!result) return {};
  return std::move(result).value();
}

// The document the file must hold: what --format junit writes for the same run.
const std::string& the_document() {
  static const std::string document = [] {
    std::vector<std::string> args = kPassing;
    args.insert(args.end(), {"-Z", "unstable-options", "--format", "junit"});
    return test_support::normalise(run(args, "").stdout_bytes);
  }();
  return document;
}

std::string described_content(const std::string& bytes) {
  if (test_support::normalise(bytes) == the_document()) return "the document";
  return "`" + bytes + "`";
}

// Everything a folder holds, in name order: a link with where it leads, a FIFO as such, a file
// with its content (the run's document named so), so that a leftover or a replaced link shows.
std::string described_folder(const std::string& dir) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const fs::path& path : entries) {
    const fs::file_status status = fs::symlink_status(path);
    out += path.filename().string();
    if (fs::is_symlink(status)) {
      out += " -> " + fs::read_symlink(path).string() + "\n";
    } else if (fs::is_fifo(status)) {
      out += ": fifo\n";
    } else if (fs::is_regular_file(status)) {
      auto content = platform::read_file(path.string());
      out += ": " + (content ? described_content(content.value()) : "unreadable") + "\n";
    } else {
      out += ": something else\n";
    }
  }
  return out;
}

platform::TempDir scratch() {
  auto made = platform::TempDir::create();
  EXPECT_TRUE(made.ok());
  return std::move(made).value();
}

struct Case {
  const char* what;
  std::function<void(const std::string& dir)> lay_out;  // the folder before the run
  std::string folder_after;
};

TEST(JunitFile, WrittenOverWhatThePathNames) {
  const auto file = [](const char* name, const char* content) {
    return [=](const std::string& dir) { ASSERT_FALSE(platform::write_file(platform::join_path(dir, name), content)); };
  };
  std::vector<Case> cases = {
      {"nothing there", [](const std::string&) {}, "report.xml: the document\n"},
      {"a regular file", file("report.xml", "old report"), "report.xml: the document\n"},
  };
#ifndef _WIN32
  const auto link = [](const char* target, const char* content) {
    return [=](const std::string& dir) {
      if (content != nullptr) {
        ASSERT_FALSE(platform::write_file(platform::join_path(dir, target), content));
      }
      ASSERT_EQ(::symlink(target, platform::join_path(dir, "report.xml").c_str()), 0);
    };
  };
  cases.push_back({"a link to a file", link("kept.xml", "old report"),
                   "kept.xml: the document\nreport.xml -> kept.xml\n"});
  cases.push_back(
      {"a link to nothing yet", link("made.xml", nullptr), "made.xml: the document\nreport.xml -> made.xml\n"});
  // The name a runner with a fixed temporary name wrote through.
  cases.push_back({"a link planted at report.xml.partial",
                   [](const std::string& dir) {
                     ASSERT_FALSE(platform::write_file(platform::join_path(dir, "victim.xml"), "victim"));
                     ASSERT_EQ(::symlink("victim.xml", platform::join_path(dir, "report.xml.partial").c_str()), 0);
                   },
                   "report.xml: the document\nreport.xml.partial -> victim.xml\nvictim.xml: `victim`\n"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TempDir dir = scratch();
    c.lay_out(dir.path());
    const platform::Output out = run(kPassing, platform::join_path(dir.path(), "report.xml"));
    EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
    EXPECT_EQ(out.stderr_bytes, "");
    EXPECT_EQ(described_folder(dir.path()), c.folder_after);
  }
}

#ifndef _WIN32
// A FIFO is written into, never replaced: the process reading it receives the whole document.
TEST(JunitFile, FifoIsWrittenIntoForItsReader) {
  platform::TempDir dir = scratch();
  const std::string fifo = platform::join_path(dir.path(), "report.xml");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO itself, held without reading or writing, so that it can be reached even after a
  // faulty run has put a file in its place.
  const int held = ::open(fifo.c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(held, 0);
  platform::Output read;
  std::thread reader([&] {
    auto done = platform::Command("cat").arg(fifo).run();
    ASSERT_TRUE(done.ok());
    read = std::move(done).value();
  });
  const platform::Output out = run(kPassing, fifo);
  // Should the run never have opened it, a writer of ours lets the reader end instead of waiting
  // for ever: it opens the FIFO (or finds it open) and reads to the end.
  const int writer = ::open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_RDWR | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  ::close(held);
  reader.join();
  EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
  EXPECT_EQ(read.status.code, 0);
  EXPECT_EQ(described_content(read.stdout_bytes), "the document");
  EXPECT_EQ(described_folder(dir.path()), "report.xml: fifo\n");
}
#endif

// Passing runs that write the same file at once: each passes, and the file is one whole
// document, with no temporary name left beside it. Several rounds, so that the writes overlap.
TEST(JunitFile, ConcurrentRunsEachSucceed) {
  platform::TempDir dir = scratch();
  const std::string file = platform::join_path(dir.path(), "report.xml");
  constexpr std::size_t at_once = 4;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<platform::Output> outs(at_once);
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < at_once; ++i) runs.emplace_back([&, i] { outs[i] = run(kPassing, file); });
    for (std::thread& t : runs) t.join();
    for (const platform::Output& out : outs) {
      EXPECT_EQ(out.status.code, 0) << out.stderr_bytes;
      EXPECT_EQ(out.stderr_bytes, "");
    }
    EXPECT_EQ(described_folder(dir.path()), "report.xml: the document\n");
  }
}

}  // namespace
