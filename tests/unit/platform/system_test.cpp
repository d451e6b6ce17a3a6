/*
 * Checks the platform layer against the real system: threads, environment, paths, files and the
 * running executable, with the pipe-name rule as a plain table. The file tests share no paths, as
 * each takes its own temporary directory. Calls that only succeed or fail answer an optional
 * error, so EXPECT_FALSE on them means success. Calls that produce a value answer a result, whose
 * ok() is asserted before the value is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "platform/console.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"
#include "platform/thread.hpp"
#include "test_env.hpp"

namespace {

TEST(Thread, IdsDifferBetweenThreads) {
  const std::uint64_t main_id = platform::current_thread_id();
  std::uint64_t other_id = main_id;
  // The join ends the thread before other_id is read, so the reference capture cannot race. As
  // other_id starts equal to main_id, a thread that reported the same id would fail the comparison
  // below.
  std::thread([&other_id] { other_id = platform::current_thread_id(); }).join();
  EXPECT_NE(main_id, other_id);
  EXPECT_EQ(main_id, platform::current_thread_id());
}

TEST(Thread, ParallelismKnownHere) { EXPECT_GE(platform::available_parallelism(), 1u); }

TEST(Console, MsysPtyPipeNames) {
  struct Case {
    const char* name;
    bool pty;
  };
  // The names answered with true share two traits: the part after the last backslash, or the whole
  // name without one, starts with msys- or cygwin-, and -pty comes later in it.
  const Case cases[] = {
      {"\\msys-1888ae32e00d56aa-pty0-from-master", true},
      {"\\Device\\NamedPipe\\cygwin-e022582115c10879-pty4-to-master", true},
      {"msys-dd50a72ab4668b33-pty2-to-master", true},
      {"\\msys-1888ae32e00d56aa-pipe-0x1", false},  // a plain msys pipe is no terminal
      {"\\x\\msys-pty\\other-pty", false},          // only the part after the last backslash
      {"\\MSYS-1888ae32e00d56aa-pty0", false},      // the prefix is case-sensitive
      {"\\my-msys-pty", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::is_msys_pty_pipe_name(c.name), c.pty) << c.name;
}

TEST(Env, ValuesAndPrefixedNames) {
  test_support::EnvGuard env;
  env.set("INTAKE_PX_ONE", "1");
  env.set("INTAKE_PX_TWO", "two \xC3\xBC");
  env.unset("INTAKE_PX_NONE");
  // The fallback turns a missing variable into a failed comparison instead of a read from an empty
  // optional.
  EXPECT_EQ(platform::env_text("INTAKE_PX_TWO").value_or("?"), "two \xC3\xBC");
  EXPECT_FALSE(platform::env_get("INTAKE_PX_NONE").has_value());
  // An empty name, or one holding an equals sign, cannot name a variable; it reads as absent, not
  // as an error.
  EXPECT_FALSE(platform::env_get("").has_value());
  EXPECT_FALSE(platform::env_get("A=B").has_value());
  auto names = platform::env_names_with_prefix("INTAKE_PX_");
  // The environment has no promised order, so the names are sorted before they are compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"INTAKE_PX_ONE", "INTAKE_PX_TWO"}));
}

TEST(Fs, JoinCreateWriteRead) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string base = dir.value().path();
#ifdef _WIN32
  EXPECT_EQ(platform::join_path("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(platform::join_path("C:\\a\\", "b"), "C:\\a\\b");
#else
  EXPECT_EQ(platform::join_path("/a", "b"), "/a/b");
  EXPECT_EQ(platform::join_path("/a/", "b"), "/a/b");
#endif
  const std::string nested = platform::join_path(platform::join_path(base, "x"), "y");
  EXPECT_FALSE(platform::create_dir_all(nested));
  EXPECT_FALSE(platform::create_dir_all(nested));  // already there: still success
  const std::string file = platform::join_path(nested, "f.txt");
  // The explicit length of 15 (12 letters and space, CR, LF, NUL) keeps the final NUL, which a
  // conversion from a plain literal would drop.
  EXPECT_FALSE(platform::write_file(file, std::string("long content\r\n\0", 15)));
  EXPECT_FALSE(platform::write_file(file, "short"));  // truncates
  EXPECT_TRUE(platform::is_regular_file(file));
  EXPECT_FALSE(platform::is_regular_file(nested));
  EXPECT_TRUE(platform::exists(nested));
  EXPECT_FALSE(platform::exists(platform::join_path(base, "none")));
  auto content = platform::read_file(file);
  ASSERT_TRUE(content.ok());
  // Without truncation the last 10 of the earlier 15 bytes would still follow these 5.
  EXPECT_EQ(content.value(), "short");

  // A file in the way of a directory, a file in a missing directory.
  auto blocked = platform::create_dir_all(platform::join_path(file, "sub"));
  ASSERT_TRUE(blocked.has_value());
  // Writing a file does not create its parent directory: the missing one is reported as not_found.
  auto missing = platform::write_file(platform::join_path(platform::join_path(base, "none"), "f"), "");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind, platform::ErrorKind::not_found) << missing->debug();
  auto unread = platform::read_file(platform::join_path(base, "none"));
  ASSERT_FALSE(unread.ok());
  EXPECT_EQ(unread.error().kind, platform::ErrorKind::not_found);
}

// Two files open to append to one file: every write lands at the end, whoever wrote last,
// and the file's earlier content stays; a missing file is not created.
TEST(Fs, AppendAddsToTheEnd) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string file = platform::join_path(dir.value().path(), "journal");
  ASSERT_FALSE(platform::write_file(file, "head\n"));
  auto first = platform::OutputFile::append(file);
  auto second = platform::OutputFile::append(file);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  // The interleaving matters. If each handle kept its own offset, both would start at 5: "two"
  // would overwrite "one", "three" would go to 9, and the file would read head, two, three.
  EXPECT_FALSE(first.value().write("one\n"));
  EXPECT_FALSE(second.value().write("two\n"));
  EXPECT_FALSE(first.value().write("three\n"));
  EXPECT_FALSE(first.value().close());
  EXPECT_FALSE(second.value().close());
  auto content = platform::read_file(file);
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(content.value(), "head\none\ntwo\nthree\n");

  const std::string missing = platform::join_path(dir.value().path(), "missing");
  auto none = platform::OutputFile::append(missing);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, platform::ErrorKind::not_found) << none.error().debug();
  EXPECT_FALSE(platform::exists(missing));
}

TEST(Fs, CurrentExePath) {
  auto exe = platform::current_exe_path();
  ASSERT_TRUE(exe.ok());
  EXPECT_TRUE(platform::is_regular_file(exe.value()));
  // The name is that of the test executable, so renaming the build target means changing it here.
  std::string name = std::filesystem::path(exe.value()).filename().string();
  EXPECT_TRUE(name == "platform_test" || name == "platform_test.exe") << exe.value();
}

// A relative path gets the current directory in front, in the system's own form; an absolute
// one, and on Windows a device's name, stay as written.
TEST(Fs, AbsolutePathNamesTheFileFromTheCurrentDirectory) {
  // u8string gives UTF-8 whatever the system's narrow encoding is; copying it unit by unit keeps
  // those bytes in a std::string.
  const std::u8string here = std::filesystem::current_path().u8string();
  const std::string cwd(here.begin(), here.end());
  struct Case {
    std::string path;
    std::string expected;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"report.xml", cwd + "\\report.xml"},
      {"out/report.xml", cwd + "\\out\\report.xml"},
      {"C:/runs/../report.xml", "C:/runs/../report.xml"},
      {"\\\\server\\share\\report.xml", "\\\\server\\share\\report.xml"},
      {"NUL", "NUL"},
  };
#else
  // The ".." stays in the relative case too: dropping "out/.." as text could name another file
  // when out is a symbolic link.
  const Case cases[] = {
      {"report.xml", cwd + "/report.xml"},
      {"out/../report.xml", cwd + "/out/../report.xml"},
      {"/runs/../report.xml", "/runs/../report.xml"},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(platform::absolute_path(c.path), c.expected) << c.path;
}

}  // namespace
