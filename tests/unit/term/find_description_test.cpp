// The search for a description file, with temporary directories standing in for the system
// ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"
#include "runner/term/description.hpp"
#include "term_scratch.hpp"

namespace runner {
namespace {

using Dirs = std::vector<std::string>;

class FindDescription : public term_test::TermScratch {
 protected:
  // Creates a file at a "/"-separated path under the root, with its directories.
  std::string file(const std::string& relative) {
    const std::string full = path(relative);
    EXPECT_FALSE(platform::create_dir_all(full.substr(0, full.find_last_of("/\\"))));
    EXPECT_FALSE(platform::write_file(full, "x"));
    return full;
  }
  std::string dir(const std::string& relative) {
    const std::string full = path(relative);
    EXPECT_FALSE(platform::create_dir_all(full));
    return full;
  }
};

TEST_F(FindDescription, SearchDirsComeFromTheEnvironmentOrTheDefaults) {
  const Dirs defaults = {"/d1", "/d2"};
  EXPECT_EQ(description_search_dirs(read_terminal_environment(), defaults), defaults);

  test_support::set_env("TERMINFO", "/ti");
  EXPECT_EQ(description_search_dirs(read_terminal_environment(), defaults), (Dirs{"/ti", "/d1", "/d2"}));

  test_support::set_env("TERMINFO_DIRS", "/a::/b");
  EXPECT_EQ(description_search_dirs(read_terminal_environment(), defaults),
            (Dirs{"/ti", "/a", "/usr/share/terminfo", "/b"}));

  test_support::unset_env("TERMINFO");
  test_support::set_env("TERMINFO_DIRS", ":");
  EXPECT_EQ(description_search_dirs(read_terminal_environment(), defaults),
            (Dirs{"/usr/share/terminfo", "/usr/share/terminfo"}));
  test_support::set_env("TERMINFO_DIRS", "/a:");
  EXPECT_EQ(description_search_dirs(read_terminal_environment(), defaults), (Dirs{"/a", "/usr/share/terminfo"}));

  // A value that is not text is as good as unset.
  test_support::set_env_not_text("TERMINFO_DIRS");
  EXPECT_EQ(description_search_dirs(read_terminal_environment(), defaults), defaults);
}

TEST_F(FindDescription, DefaultDirsStartWithTheHomeDirectory) {
  const Dirs system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"};
  TerminalEnvironment env;
  EXPECT_EQ(default_description_dirs(env), system);
  env.home = "/h";
  Dirs expected = {platform::join_path("/h", ".terminfo")};
  expected.insert(expected.end(), system.begin(), system.end());
  EXPECT_EQ(default_description_dirs(env), expected);
  EXPECT_EQ(read_terminal_environment().home, platform::home_dir());
}

TEST_F(FindDescription, FirstCharacterThenHexSubdirectoryInEachDirectoryInOrder) {
  const Dirs dirs = {path("missing"), path("a"), path("b")};
  EXPECT_EQ(find_description_in("xt", dirs), std::nullopt);

  const std::string b_plain = file("b/x/xt");
  EXPECT_EQ(find_description_in("xt", dirs), b_plain);
  const std::string a_hex = file("a/78/xt");
  EXPECT_EQ(find_description_in("xt", dirs), a_hex);  // an earlier directory wins
  const std::string a_plain = file("a/x/xt");
  EXPECT_EQ(find_description_in("xt", dirs), a_plain);  // the character before its code

  EXPECT_EQ(find_description_in("", dirs), std::nullopt);
  EXPECT_EQ(find_description_in("x", dirs), std::nullopt);  // the whole name is the file
}

TEST_F(FindDescription, HexIsTheLowercaseCodeOfTheFirstCharacter) {
  const Dirs dirs = {path("d")};
  const std::string upper = file("d/58/Xt");
  const std::string accented = file("d/e9/\xc3\xa9t");
  const std::string wide_char = file("d/20ac/\xe2\x82\xac");
  EXPECT_EQ(find_description_in("Xt", dirs), upper);
  EXPECT_EQ(find_description_in("\xc3\xa9t", dirs), accented);
  EXPECT_EQ(find_description_in("\xe2\x82\xac", dirs), wide_char);
}

TEST_F(FindDescription, AnythingExistingAtTheCandidateEndsTheSearch) {
  // A directory in place of the file is found (and later fails to read); the next
  // directory's good file is never reached.
  const std::string blocker = dir("a/x/xt");
  file("b/x/xt");
  EXPECT_EQ(find_description_in("xt", {path("a"), path("b")}), blocker);
  EXPECT_FALSE(read_description_file(blocker));
  // A plain file where a search directory should be is skipped.
  file("plain");
  EXPECT_EQ(find_description_in("xt", {path("plain"), path("b")}), path("b/x/xt"));
}

TEST_F(FindDescription, UsesTerminfoAndTerminfoDirsFromTheEnvironment) {
  const std::string in_terminfo = file("ti/x/xt");
  file("list/y/yt");
  // TERMINFO_DIRS splits at every ":", so it cannot hold a Windows drive letter: name the
  // directory relative to the current one.
  const auto saved_cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(std::u8string(root_->path().begin(), root_->path().end())));
  const std::string in_dirs = platform::join_path(platform::join_path("list", "y"), "yt");
  test_support::set_env("TERMINFO", path("ti"));
  test_support::set_env("TERMINFO_DIRS", "list");
  EXPECT_EQ(find_description("xt", read_terminal_environment()), in_terminfo);
  EXPECT_EQ(find_description("yt", read_terminal_environment()), in_dirs);
  EXPECT_EQ(find_description("zt", read_terminal_environment()), std::nullopt);
  std::filesystem::current_path(saved_cwd);
}

}  // namespace
}  // namespace runner
