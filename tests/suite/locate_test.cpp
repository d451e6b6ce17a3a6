// Locating a built executable: the variable, the folder of the running executable (a copied
// probe shows it from folders of our own making), the unset message, the not-found error and
// the target runner.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/fs.hpp"
#include "built_executable.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "support.hpp"

namespace suite_test {
namespace {

namespace fs = std::filesystem;

// A command, or the text of whatever else locating gave.
struct Located {
  std::string program;
  std::vector<std::string> args;
  std::string other;

  bool operator==(const Located&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Located& l) {
  out << "program=" << l.program << " args=[";
  for (const auto& a : l.args) out << a << ";";
  return out << "] other=" << l.other;
}

Located locate_zarn() {
  auto found = intake::locate_built_executable("zarn");
  if (auto* command = std::get_if<platform::Command>(&found)) return {command->program(), command->arguments(), ""};
  if (auto* unset = std::get_if<intake::VariableUnset>(&found)) return {"", {}, "unset: " + unset->message};
  return {"", {}, "error: " + std::get<platform::IoError>(found).debug()};
}

class LocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unset_all_bin_exe(env_);
    env_.unset(kRunnerVar);
    auto made = platform::TempDir::create();
    ASSERT_TRUE(made.ok());
    scratch_ = std::make_unique<platform::TempDir>(std::move(made).value());
  }

  std::string in_scratch(const std::string& name) const { return platform::join_path(scratch_->path(), name); }

  test_support::EnvGuard env_;
  std::unique_ptr<platform::TempDir> scratch_;
};

TEST_F(LocateTest, VariableNamingAFileIsThePath) {
  env_.set("INTAKE_BIN_EXE_zarn", kFakeZarn);
  EXPECT_EQ(locate_zarn(), (Located{kFakeZarn, {}, ""}));
}

TEST_F(LocateTest, VariableNamingNoFileIsNotFoundCarryingThePath) {
  for (const std::string& path : {in_scratch("absent"), scratch_->path(), std::string()}) {
    env_.set("INTAKE_BIN_EXE_zarn", path);
    EXPECT_EQ(locate_zarn(),
              (Located{"", {}, "error: IoError { kind: not found, message: \"no built executable at " + path + "\" }"}));
  }
}

TEST_F(LocateTest, UnsetMessageListsTheOtherNamesAfterThePrefix) {
  const std::string first = "unset: INTAKE_BIN_EXE_zarn is unset, and no built `zarn` lies beside this test executable\n";
  EXPECT_EQ(locate_zarn(), (Located{"", {}, first + "help: the build sets INTAKE_BIN_EXE_<name> variables for "
                                                    "integration tests only; run this as an integration test"}));
  env_.set("INTAKE_BIN_EXE_Other_Tool", "x");
  EXPECT_EQ(locate_zarn(), (Located{"", {}, first + "help: the build made these executables known: \"Other_Tool\""}));
  env_.set("INTAKE_BIN_EXE_second", "");
  EXPECT_EQ(locate_zarn(),
            (Located{"", {}, first + "help: the build made these executables known: \"Other_Tool\", \"second\""}));
}

// A value without a separator names a file in the current directory, and the command runs
// exactly that file: a bare "zarn" would be looked up in PATH when spawned. With a runner, the
// runner's word stays bare (it is searched) and the path is the current directory's.
TEST_F(LocateTest, BareValueIsRelativeToTheCurrentDirectory) {
  ASSERT_FALSE(platform::write_file(in_scratch("zarn"), "not run"));
  const fs::path before = fs::current_path();
  fs::current_path(to_path(scratch_->path()));
  const std::string here = platform::join_path(".", "zarn");
  env_.set("INTAKE_BIN_EXE_zarn", "zarn");
  const Located alone = locate_zarn();
  env_.set(kRunnerVar, "wine-run");
  const Located with_runner = locate_zarn();
  env_.unset(kRunnerVar);
  env_.set("INTAKE_BIN_EXE_zarn", "absent");
  const Located absent = locate_zarn();
  fs::current_path(before);
  EXPECT_EQ(alone, (Located{here, {}, ""}));
  EXPECT_EQ(with_runner, (Located{"wine-run", {here}, ""}));
  EXPECT_EQ(absent, (Located{"", {}, "error: IoError { kind: not found, message: \"no built executable at absent\" }"}));
}

TEST_F(LocateTest, TargetRunnerWordsComeBeforeThePath) {
  env_.set("INTAKE_BIN_EXE_zarn", kFakeZarn);
  const std::pair<std::string, Located> table[] = {
      {"wine-run", {"wine-run", {kFakeZarn}, ""}},
      {"qemu -L /usr/x  --quiet", {"qemu", {"-L", "/usr/x", "--quiet", kFakeZarn}, ""}},
      {"  lead", {"lead", {kFakeZarn}, ""}},
      // A runner setting without a word names no program: the path runs by itself.
      {"", {kFakeZarn, {}, ""}},
      {"   ", {kFakeZarn, {}, ""}},
  };
  for (const auto& [runner, expected] : table) {
    env_.set(kRunnerVar, runner);
    EXPECT_EQ(locate_zarn(), expected) << '"' << runner << '"';
  }
}

TEST_F(LocateTest, MissingPathFailsBeforeTheRunnerIsConsidered) {
  env_.set("INTAKE_BIN_EXE_zarn", in_scratch("absent"));
  env_.set(kRunnerVar, "wine-run");
  EXPECT_EQ(locate_zarn().other,
            "error: IoError { kind: not found, message: \"no built executable at " + in_scratch("absent") + "\" }");
}

// Where the probe runs from, and which zarn files exist around it (relative to the scratch dir).
struct Layout {
  const char* label;
  const char* probe_dir;
  std::vector<std::string> zarn_files;
  std::vector<std::string> zarn_dirs;
  const char* found_dir;  // nullptr: nothing is found
};

TEST_F(LocateTest, ProbeFindsZarnBesideItselfOrBesideItsDepsFolder) {
  const std::string zarn = "zarn" + kExeSuffix;
  const Layout table[] = {
      {"beside", "bin", {"bin/" + zarn}, {}, "bin"},
      {"deps_parent", "bin/deps", {"bin/" + zarn}, {}, "bin"},
      // Only the parent counts from "deps", even when a zarn sits in deps itself.
      {"deps_not_itself", "bin/deps", {"bin/deps/" + zarn}, {}, nullptr},
      // Only a folder named exactly "deps" climbs.
      {"other_folder", "bin/sub", {"bin/" + zarn}, {}, nullptr},
      {"deps_prefix", "bin/depsx", {"bin/" + zarn}, {}, nullptr},
      // A folder named zarn is no executable.
      {"directory_named_zarn", "bin", {}, {"bin/" + zarn}, nullptr},
      // Without the platform's suffix the file is not the executable (Windows only; on POSIX
      // there is no suffix and this is the plain "beside" case).
      {"suffix", "bin", {"bin/zarn"}, {}, kExeSuffix.empty() ? "bin" : nullptr},
  };
  for (const auto& layout : table) {
    SCOPED_TRACE(layout.label);
    auto made = platform::TempDir::create();
    ASSERT_TRUE(made.ok());
    const fs::path root = to_path(made.value().path());
    const fs::path probe_dir = root / layout.probe_dir;
    fs::create_directories(probe_dir);
    const fs::path probe = probe_dir / to_path("locate_probe" + kExeSuffix);
    fs::copy_file(to_path(kLocateProbe), probe);
    for (const auto& f : layout.zarn_files) ASSERT_FALSE(platform::write_file(to_text(root / f), "not run"));
    for (const auto& d : layout.zarn_dirs) fs::create_directories(root / d);

    auto run = platform::Command(to_text(probe)).run();
    ASSERT_TRUE(run.ok()) << run.error().debug();
    const std::string expected =
        layout.found_dir != nullptr
            ? "program " + platform::join_path(to_text(root / layout.found_dir), zarn) + "\n"
            : "unset INTAKE_BIN_EXE_zarn is unset, and no built `zarn` lies beside this test executable\n"
              "help: the build sets INTAKE_BIN_EXE_<name> variables for integration tests only; run this as an "
              "integration test\n";
    EXPECT_EQ(run.value().stdout_bytes, expected);
    EXPECT_EQ(run.value().status.code, 0u);
  }
}

}  // namespace
}  // namespace suite_test
