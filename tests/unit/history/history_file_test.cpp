// The history kept in a real file in a fresh folder: published whole at the start and the
// end, a line appended as each test finishes, what a killed run appended merged by the next
// reading, and what cannot be read or written never stopping anything.

#include "runner/history/history_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs.hpp"
#include "platform/tempdir.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;

std::string content(const std::string& path) {
  auto text = platform::read_file(path);
  return text ? text.value() : "<unreadable: " + text.error().debug() + ">";
}

struct Folder {
  platform::TempDir dir = platform::TempDir::create().value();
  std::string file = platform::join_path(dir.path(), "history");

  // Everything in the folder but the history: a temporary name left behind would show here.
  std::size_t others() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      count += entry.path().filename() == "history" ? 0 : 1;
    }
    return count;
  }
};

// The file at each step of a run over an earlier history: merged and published at the start,
// a line a finished test, whole and in name order at the end; the test not run keeps its line.
TEST(HistoryFile, EachStepOfARun) {
  const Folder folder;
  ASSERT_FALSE(platform::write_file(folder.file,
                                    "intake-test-history 1\nfailed 10 b\npassed 20 a\nfailed 30 c\n"
                                    "passed 5 b\n"));
  HistoryFile history = HistoryFile::open(folder.file);
  EXPECT_FALSE(history.unreadable());
  ASSERT_FALSE(history.start());
  EXPECT_EQ(content(folder.file), "intake-test-history 1\npassed 20 a\npassed 5 b\nfailed 30 c\n");
  ASSERT_FALSE(history.record("c", false, 31us));
  ASSERT_FALSE(history.record("d\\new", true, 2ms));
  EXPECT_EQ(content(folder.file),
            "intake-test-history 1\npassed 20 a\npassed 5 b\nfailed 30 c\npassed 31 c\nfailed 2000 d\\\\new\n");
  ASSERT_FALSE(history.finish());
  EXPECT_EQ(content(folder.file),
            "intake-test-history 1\npassed 20 a\npassed 5 b\npassed 31 c\nfailed 2000 d\\\\new\n");
  EXPECT_EQ(folder.others(), 0u);
}

// A run that never finishes (killed) leaves its lines, which the next reading merges; a test
// run twice in one run stays failed once a run of it failed, with its latest duration.
TEST(HistoryFile, AKilledRunsLinesAreMergedAndRepeatsStayFailed) {
  const Folder folder;
  {
    HistoryFile killed = HistoryFile::open(folder.file);
    ASSERT_FALSE(killed.start());
    ASSERT_FALSE(killed.record("a", true, 1us));
    ASSERT_FALSE(killed.record("b", false, 2us));
    ASSERT_FALSE(killed.record("a", false, 3us));
  }
  EXPECT_EQ(content(folder.file), "intake-test-history 1\nfailed 1 a\npassed 2 b\nfailed 3 a\n");
  HistoryFile next = HistoryFile::open(folder.file);
  EXPECT_FALSE(next.unreadable());
  const HistoryRecords expected{{"a", {true, 3us}}, {"b", {false, 2us}}};
  EXPECT_EQ(next.records(), expected);
}

// Content that is no history, a folder, a file that cannot be read: unreadable, an empty
// history, and a fresh file for what can be written; a folder is never written.
TEST(HistoryFile, WhatCannotBeReadStartsAfresh) {
  struct Case {
    const char* what;
    std::string text;  // written as the file, unless `folder`
    bool folder;
    std::string after_start;
  };
  const Case cases[] = {
      {"another header", "intake-test-history 2\npassed 1 a\n", false, "intake-test-history 1\n"},
      {"a bad line", "intake-test-history 1\npassed 1 a\nbroken\n", false, "intake-test-history 1\n"},
      {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, "intake-test-history 1\n"},
      {"a folder", "", true, "<folder>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Folder folder;
    if (c.folder) {
      std::filesystem::create_directory(folder.file);
    } else {
      ASSERT_FALSE(platform::write_file(folder.file, c.text));
    }
    HistoryFile history = HistoryFile::open(folder.file);
    EXPECT_TRUE(history.unreadable());
    EXPECT_EQ(history.records(), HistoryRecords{});
    const platform::IoStatus started = history.start();
    if (c.folder) {
      ASSERT_TRUE(started);
      EXPECT_EQ(started->debug(), "IoError { kind: invalid input, message: \"not a regular file\" }");
      EXPECT_TRUE(std::filesystem::is_directory(folder.file));
      EXPECT_TRUE(std::filesystem::is_empty(folder.file));
    } else {
      EXPECT_FALSE(started);
      EXPECT_EQ(content(folder.file), c.after_start);
    }
    EXPECT_EQ(folder.others(), 0u);
  }
}

// Nothing at the path is no warning: an empty history, then a new file.
TEST(HistoryFile, NothingThereIsAnEmptyHistory) {
  const Folder folder;
  HistoryFile history = HistoryFile::open(folder.file);
  EXPECT_FALSE(history.unreadable());
  EXPECT_EQ(history.records(), HistoryRecords{});
  ASSERT_FALSE(history.start());
  ASSERT_FALSE(history.finish());
  EXPECT_EQ(content(folder.file), "intake-test-history 1\n");
}

// The first write that fails ends the keeping: the error once, then nothing more is tried.
TEST(HistoryFile, TheFirstFailedWriteEndsTheKeeping) {
  const Folder folder;
  const std::string path = platform::join_path(platform::join_path(folder.dir.path(), "missing"), "history");
  HistoryFile history = HistoryFile::open(path);
  EXPECT_FALSE(history.unreadable());
  const platform::IoStatus started = history.start();
  ASSERT_TRUE(started);
  EXPECT_EQ(started->kind, platform::ErrorKind::not_found);
  EXPECT_FALSE(history.record("a", true, 1us));
  EXPECT_FALSE(history.finish());
  EXPECT_FALSE(std::filesystem::exists(platform::join_path(folder.dir.path(), "missing")));
}

// The two warnings, whole.
TEST(HistoryFile, Warnings) {
  EXPECT_EQ(unreadable_history_warning("out/h.txt"),
            "warning: the test history `out/h.txt` (INTAKE_TEST_HISTORY) cannot be read; starting a fresh one\n");
  EXPECT_EQ(unwritable_history_warning("out/h.txt", platform::IoError::custom(platform::ErrorKind::other, "full")),
            "warning: the test history `out/h.txt` (INTAKE_TEST_HISTORY) cannot be written (IoError { kind: other, "
            "message: \"full\" }); the run goes on without it\n");
}

}  // namespace
}  // namespace runner
