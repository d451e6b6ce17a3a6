// The three intake cases and their fixture, called directly: against the stand-in zarn they
// pass; against a fake zarn that misbehaves, and with zarn missing or the home unwritable, each
// ends with its exact message at the exact position of its check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "build_info.hpp"
#include "new_alarm_intake.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "support.hpp"

namespace suite_test {
namespace {

namespace fs = std::filesystem;

using CaseBody = void (*)();

struct NamedCase {
  const char* name;
  CaseBody body;
};

// For the tests whose claim holds for all three cases. The bodies are called directly, so no
// runner stands between a case and run_case.
constexpr NamedCase kCases[] = {
    {"stdin_body_accepted", &intake::stdin_body_accepted},
    {"message_file_body_accepted", &intake::message_file_body_accepted},
    {"positional_mangled_body_rejected", &intake::positional_mangled_body_rejected},
};

// Throws instead of using an ASSERT, because an ASSERT only returns from a void function. The
// value is moved out of the result, so the caller's object holds the directory for as long as the
// test needs it.
platform::TempDir temp_dir() {
  auto made = platform::TempDir::create();
  if (!made) throw std::runtime_error("no temporary directory: " + made.error().debug());
  return std::move(made).value();
}

// The path goes between the quotes without JSON escaping, so the text is right only for a path
// with no backslash or quote. For /b/zarn it gives {"env":{"ZARN":"/b/zarn","LIVE":"/b/zarn
// live"},"hooks":{}}.
std::string settings_for(const std::string& zarn) {
  return R"({"env":{"ZARN":")" + zarn + R"(","LIVE":")" + zarn + R"( live"},"hooks":{}})";
}

// Each test starts from a known environment: the fake zarn in the variable, the fake's own
// settings and the target runner cleared. Everything is put back afterwards.
class IntakeCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("INTAKE_BIN_EXE_zarn", kFakeZarn);
    // A runner left over from the outer environment would become the program of the command, with
    // zarn pushed into its arguments, and the tests that expect zarn itself as the program would
    // fail.
    for (const char* name : {"FAKE_ZARN_STDOUT", "FAKE_ZARN_STDERR", "FAKE_ZARN_EXIT", "FAKE_ZARN_DUMP",
                             "FAKE_ZARN_INHERITED", kRunnerVar}) {
      env_.unset(name);
    }
  }

  // The values stay set until the next call or an explicit change, so a test that loops calls this
  // again before each run. In the two output texts a newline is written as a backslash and an n,
  // which the fake turns into the real byte.
  void fake(const std::string& out, const std::string& err, const std::string& exit_code) {
    env_.set("FAKE_ZARN_STDOUT", out);
    env_.set("FAKE_ZARN_STDERR", err);
    env_.set("FAKE_ZARN_EXIT", exit_code);
  }

  // gtest builds a new fixture object for each test, so the guard lives for exactly one test.
  // Environment changes must go through it, or they would leak into the tests that follow.
  test_support::EnvGuard env_;
};

TEST_F(IntakeCaseTest, EachCasePassesAgainstTheStandInAndWritesNothingItself) {
  env_.set("INTAKE_BIN_EXE_zarn", kRealZarn);
  for (const auto& c : kCases) {
    // Both captures must end before the expectations below: gtest would otherwise write its own
    // failure report into the captured text. They must also end before the next round, since gtest
    // allows one capture of each stream at a time.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto failure = run_case(c.body);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure, std::nullopt) << c.name;
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

// The fake's standard output, standard error (escapes \xHH and \n) and exit code, and where
// and how the case must end.
struct Misbehaviour {
  // Becomes the gtest name of the instance through the lambda at the end of the instantiation, so
  // it must be unique and hold only letters, digits and underscores.
  const char* label;
  CaseBody body;
  const char* out;
  const char* err;
  const char* exit_code;
  std::optional<std::string> expected;  // nullopt: the case passes
};

// The fixture derives from plain testing::Test, so the parameter comes in through
// WithParamInterface. SetUp still runs for each row, and no row sees the settings of the one
// before.
class MisbehavingZarnTest : public IntakeCaseTest, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(MisbehavingZarnTest, EndsWithTheCheckThatCatchesIt) {
  const Misbehaviour& m = GetParam();
  fake(m.out, m.err, m.exit_code);
  // Compares the whole text, file, line and column included. A case that passes where a failure
  // was due gives nullopt and is reported as well.
  EXPECT_EQ(run_case(m.body), m.expected);
}

// U+FFFD in UTF-8. In the rows below FF FE gives two of them, as neither byte can begin a
// character, while the cut-off sequences E2 82 and F0 9F 98 give one each.
const std::string kFffd = "\xEF\xBF\xBD";

// The rows also pin the order of the checks. With exit 3 and no marker an accepted case ends at
// its exit status check, not at the marker check; with exit 0 the positional case ends at its exit
// check although the marker is there. A doubled backslash in an output column is an escape for the
// fake, whereas \n in an expected message is a real newline. Only the stdin case's exit message
// quotes standard output.
INSTANTIATE_TEST_SUITE_P(
    Fakes, MisbehavingZarnTest,
    ::testing::Values(
        // The scheduled marker only on standard output fails both accepted-body cases.
        Misbehaviour{"stdin_marker_on_stdout", &intake::stdin_body_accepted, "NEW-ALARM-SCHEDULED\\n",
                     "alarm set\\n", "0",
                     at(kStdinCase, kScheduledCheck,
                        "expected scheduled status; stderr=alarm set\n")},
        Misbehaviour{"file_marker_on_stdout", &intake::message_file_body_accepted, "NEW-ALARM-SCHEDULED\\n",
                     "alarm set\\n", "0",
                     at(kFileCase, kScheduledCheck,
                        "expected scheduled status; stderr=alarm set\n")},
        // Markers are case-sensitive.
        Misbehaviour{"stdin_lower_case_marker", &intake::stdin_body_accepted, "", "new-alarm-scheduled\\n", "0",
                     at(kStdinCase, kScheduledCheck, "expected scheduled status; stderr=new-alarm-scheduled\n")},
        Misbehaviour{"file_lower_case_marker", &intake::message_file_body_accepted, "", "new-alarm-scheduled\\n",
                     "0", at(kFileCase, kScheduledCheck, "expected scheduled status; stderr=new-alarm-scheduled\n")},
        Misbehaviour{"positional_lower_case_markers", &intake::positional_mangled_body_rejected, "",
                     "msys-mangled new-alarm-invalid\\n", "2",
                     at(kPositionalCase, kRejectedCheck,
                        "expected rejection diagnostic; stderr=msys-mangled new-alarm-invalid\n")},
        // Exit 0 fails the positional case even with a rejection marker.
        Misbehaviour{"positional_rejected_but_exit_0", &intake::positional_mangled_body_rejected, "",
                     "NEW-ALARM-INVALID: MSYS-mangled body\\n", "0",
                     at(kPositionalCase, kFailedCheck,
                        "expected non-zero exit; stderr=NEW-ALARM-INVALID: MSYS-mangled body\n")},
        // A non-zero exit with neither marker.
        Misbehaviour{"positional_no_marker", &intake::positional_mangled_body_rejected, "out\\n",
                     "something broke\\n", "3",
                     at(kPositionalCase, kRejectedCheck,
                        "expected rejection diagnostic; stderr=something broke\n")},
        Misbehaviour{"stdin_exit_3", &intake::stdin_body_accepted, "out\\n", "something broke\\n", "3",
                     at(kStdinCase, kSucceededCheck,
                        "expected success; status=ExitStatus(ExitStatus(3)) stdout=out\n stderr=something broke\n")},
        Misbehaviour{"file_exit_3", &intake::message_file_body_accepted, "out\\n", "something broke\\n", "3",
                     at(kFileCase, kSucceededCheck,
                        "expected success; status=ExitStatus(ExitStatus(3)) stderr=something broke\n")},
        // A non-zero exit fails the accepted cases even with the marker.
        Misbehaviour{"file_marker_but_exit_1", &intake::message_file_body_accepted, "", "NEW-ALARM-SCHEDULED", "1",
                     at(kFileCase, kSucceededCheck,
                        "expected success; status=ExitStatus(ExitStatus(1)) stderr=NEW-ALARM-SCHEDULED")},
        // Ill-formed UTF-8 shows as U+FFFD, one for each maximal ill-formed subsequence.
        Misbehaviour{"stdin_invalid_utf8", &intake::stdin_body_accepted, "\\xc0", "bad \\xff\\xfe bytes \\xe2\\x82",
                     "1",
                     at(kStdinCase, kSucceededCheck,
                        "expected success; status=ExitStatus(ExitStatus(1)) stdout=" + kFffd + " stderr=bad " + kFffd +
                            kFffd + " bytes " + kFffd)},
        Misbehaviour{"positional_invalid_utf8_no_marker", &intake::positional_mangled_body_rejected, "",
                     "\\xf0\\x9f\\x98 MSYS", "2",
                     at(kPositionalCase, kRejectedCheck,
                        "expected rejection diagnostic; stderr=" + kFffd + " MSYS")},
        // ... and does not stop a check that holds.
        Misbehaviour{"stdin_invalid_utf8_with_marker", &intake::stdin_body_accepted, "\\xff", "\\xffNEW-ALARM-SCHEDULED\\xfe",
                     "0", std::nullopt},
        Misbehaviour{"positional_invalid_utf8_with_marker", &intake::positional_mangled_body_rejected, "",
                     "\\xc3MSYS-mangled", "2", std::nullopt},
        // Either rejection marker alone is enough.
        Misbehaviour{"positional_general_marker_only", &intake::positional_mangled_body_rejected, "",
                     "NEW-ALARM-INVALID\\n", "1", std::nullopt},
        Misbehaviour{"positional_mangled_marker_only", &intake::positional_mangled_body_rejected, "",
                     "MSYS-mangled\\n", "1", std::nullopt}),
    [](const ::testing::TestParamInfo<Misbehaviour>& p) { return std::string(p.param.label); });

// A zarn that writes megabytes around its marker: the marker counts wherever it stands, as
// with a short output, and a failure message carries the first and the last MiB of standard
// error with a line that counts the bytes between.
TEST_F(IntakeCaseTest, LongOutputKeepsTheVerdictAndBoundsTheMessage) {
  // 3 MiB on each side of the marker, more than the 1 MiB that a message keeps from each end, so
  // the marker always falls into the part left out.
  constexpr std::size_t pad = std::size_t{3} << 20;
  env_.set("FAKE_ZARN_PAD", std::to_string(pad));
  const std::string kept(std::size_t{1} << 20, '.');
  // `middle` is the length of the text between the two pads. For a marker of 19 bytes the count is
  // 2 * 3145728 + 19 - 2 * 1048576 = 4194323.
  const auto stderr_around = [&](std::size_t middle) {
    return kept + "\n[... " + std::to_string(2 * pad + middle - 2 * kept.size()) + " bytes left out ...]\n" + kept;
  };
  struct Long {
    CaseBody body;
    const char* err;
    const char* exit_code;
    std::optional<std::string> expected;
  };
  // The first three rows pass although their marker lies megabytes deep, so the search must cover
  // the full output and not the shortened text. The last two fail, one for letter case and one for
  // its exit code, and show the shortened text.
  const Long cases[] = {
      {&intake::stdin_body_accepted, "NEW-ALARM-SCHEDULED", "0", std::nullopt},
      {&intake::positional_mangled_body_rejected, "NEW-ALARM-INVALID", "2", std::nullopt},
      {&intake::positional_mangled_body_rejected, "MSYS-mangled", "2", std::nullopt},
      {&intake::message_file_body_accepted, "new-alarm-scheduled", "0",
       at(kFileCase, kScheduledCheck, "expected scheduled status; stderr=" + stderr_around(19))},
      {&intake::message_file_body_accepted, "NEW-ALARM-SCHEDULED", "1",
       at(kFileCase, kSucceededCheck, "expected success; status=ExitStatus(ExitStatus(1)) stderr=" + stderr_around(19))},
  };
  for (const Long& c : cases) {
    fake("", c.err, c.exit_code);
    const auto failure = run_case(c.body);
    // A plain truth check in place of EXPECT_EQ, which would print both texts of about 2 MiB on a
    // mismatch. The first 200 characters are enough to show the position and the start of the
    // message.
    EXPECT_TRUE(failure == c.expected) << c.err << " exit " << c.exit_code << ": "
                                       << (failure ? failure->substr(0, 200) : "passed");
  }
}

TEST_F(IntakeCaseTest, MissingZarnFailsAtTheLocateStepBeforeAnyProcessStarts) {
  const platform::TempDir scratch = temp_dir();
  // A name inside a directory just created, so nothing can exist there.
  const std::string missing = platform::join_path(scratch.path(), "no-such-zarn");
  const std::string dump = platform::join_path(scratch.path(), "dump.txt");
  env_.set("INTAKE_BIN_EXE_zarn", missing);
  // Were a process started, it would be the fake (as the runner), and it would leave its dump.
  env_.set(kRunnerVar, kFakeZarn);
  env_.set("FAKE_ZARN_DUMP", dump);
  for (const auto& c : kCases) {
    // The expected position lies in cli_command_in_home, which all three cases go through, so one
    // text serves for each of them.
    EXPECT_EQ(run_case(c.body),
              at(kPrepareHome, kLocateStep,
                 std::string(kUnexpected) + "IoError { kind: not found, message: \"no built executable at " +
                     missing + "\" }"))
        << c.name;
    EXPECT_FALSE(platform::exists(dump)) << c.name;
  }
}

TEST_F(IntakeCaseTest, NoVariableAndNothingBesideNamesTheOtherExecutablesOrAdvises) {
  // This test executable's folder holds no zarn, so nothing is found without the variable.
  unset_all_bin_exe(env_);
  // The first line is the same in both halves of the test; only the help line after it depends on
  // which other variables are set.
  const std::string unset = "INTAKE_BIN_EXE_zarn is unset, and no built `zarn` lies beside this test executable\n";
  for (const auto& c : kCases) {
    EXPECT_EQ(run_case(c.body),
              at(kPrepareHome, kLocateStep,
                 unset + "help: the build sets INTAKE_BIN_EXE_<name> variables for integration tests only; run this "
                         "as an integration test"))
        << c.name;
  }
  // The message lists just the part of each name after the prefix. The values do not appear in it,
  // so they need not name real files.
  env_.set("INTAKE_BIN_EXE_alpha", "/a");
  env_.set("INTAKE_BIN_EXE_beta_tool", "/b");
  for (const auto& c : kCases) {
    EXPECT_EQ(run_case(c.body),
              at(kPrepareHome, kLocateStep,
                 unset + "help: the build made these executables known: \"alpha\", \"beta_tool\""))
        << c.name;
  }
}

// The fake's dump of what it saw: arguments, input, directory, home variables, home entries.
struct SeenByZarn {
  CaseBody body;
  std::vector<std::string> args;  // after "new-alarm", "test-id", "+1h"; "{msg}" is H's msg.txt
  // Empty when the case sends no body on standard input. The dump line is then "stdin " with its
  // trailing space.
  std::string stdin_line;
  bool has_message_file;
};

// Builds the dump line by line in the order the fake writes it, since the test compares whole
// texts. The home is a parameter because each run makes its own, known only from the dump itself.
std::string expected_dump(const SeenByZarn& seen, const std::string& home) {
  std::string dump = "arg new-alarm\narg test-id\narg +1h\n";
  for (const auto& arg : seen.args) {
    dump += "arg " + (arg == "{msg}" ? platform::join_path(home, "msg.txt") : arg) + "\n";
  }
  dump += "stdin " + seen.stdin_line + "\n";
  // The case leaves the working directory alone: zarn runs in the test's own directory, not in the
  // home. The generic form gives forward slashes on every platform.
  dump += "cwd " + to_text(fs::current_path().generic_u8string()) + "\n";
  dump += "HOME " + home + "\nUSERPROFILE " + home + "\nQORV_HOME " + platform::join_path(home, "qorv") + "\n";
  dump += "FAKE_ZARN_INHERITED inherited as it was\n";
  dump += "entry .claude/\n";
  dump += "entry .claude/LIVE_AGENT_IDS.json {\"ids\":[],\"last_used\":\"\"}\n";
  // The settings carry the path fixed at build time, not the one from the variable, so this line
  // names kZarnBuildPath even though the fake is what runs.
  dump += "entry .claude/settings.json " + settings_for(intake::kZarnBuildPath) + "\n";
  // The file's own final newline shows in the dump as a backslash and an n; the real newline after
  // it ends the dump line.
  if (seen.has_message_file) dump += "entry msg.txt reminder from file\\n\n";
  dump += "entry qorv/\n";
  return dump;
}

// The newline in front of HOME keeps the search from matching inside QORV_HOME. The pattern has 6
// characters: with a match at 40 the path starts at 46, and a newline at 52 gives 52 - 40 - 6 = 6
// characters. Without a HOME line the result is empty, which the caller must check.
std::string home_in(const std::string& dump) {
  const auto start = dump.find("\nHOME ");
  if (start == std::string::npos) return {};
  const auto end = dump.find('\n', start + 6);
  return dump.substr(start + 6, end - start - 6);
}

TEST_F(IntakeCaseTest, ZarnSeesItsArgumentsInputHomeAndInheritedEnvironmentAndTheHomeIsGoneAfterwards) {
  // The last argument of the positional row contains spaces. The dump has one line for each
  // argument, so a command that split it would not match.
  const SeenByZarn table[] = {
      {&intake::stdin_body_accepted, {}, "stdin reminder body", false},
      {&intake::message_file_body_accepted, {"--message-file", "{msg}"}, "", true},
      {&intake::positional_mangled_body_rejected, {"--", "C:/Program Files/Git/gsd-plan-phase 19"}, "", false},
  };
  const platform::TempDir scratch = temp_dir();
  const std::string dump_path = platform::join_path(scratch.path(), "dump.txt");
  // The dump lies outside the home, so it outlives the home's removal and can be read once the
  // case has ended. Six runs share the path, and each must leave nothing but its own dump there.
  env_.set("FAKE_ZARN_DUMP", dump_path);
  env_.set("FAKE_ZARN_INHERITED", "inherited as it was");
  for (const auto& seen : table) {
    for (const bool passing : {true, false}) {
      SCOPED_TRACE(std::string(passing ? "passing " : "failing ") + std::to_string(&seen - table));
      // Each accepted case passes on the default fake; the positional one on a rejection.
      const bool rejecting = seen.body == &intake::positional_mangled_body_rejected;
      // The exit code follows from whether the two flags agree. Accepted and passing: they differ,
      // so 0. Accepted and failing: both false, so 2. Positional and passing: both true, so 2.
      // Positional and failing: they differ, so 0.
      fake("", rejecting ? "NEW-ALARM-INVALID\\n" : "NEW-ALARM-SCHEDULED\\n", rejecting == passing ? "2" : "0");
      if (!passing) env_.set("FAKE_ZARN_STDERR", "nothing");

      EXPECT_EQ(run_case(seen.body).has_value(), !passing);
      auto dump = platform::read_file(dump_path);
      ASSERT_TRUE(dump.ok());
      const std::string home = home_in(dump.value());
      // With an empty home the last check of the loop would prove nothing about the directory the
      // case used.
      ASSERT_NE(home, "");
      EXPECT_EQ(dump.value(), expected_dump(seen, home));
      // Holds for the failing runs too, where the case is left by an exception and the home has to
      // go during unwinding.
      EXPECT_FALSE(platform::exists(home));
    }
  }
}

TEST_F(IntakeCaseTest, TableEntriesRunTheirOwnCase) {
  const platform::TempDir scratch = temp_dir();
  const std::string dump_path = platform::join_path(scratch.path(), "dump.txt");
  // The real zarn is the located path and the fake is the runner in front of it, so the real path
  // appears as the first argument in the dump.
  env_.set("INTAKE_BIN_EXE_zarn", kRealZarn);
  env_.set(kRunnerVar, kFakeZarn);  // the fake runs first and dumps the real zarn's arguments
  env_.set("FAKE_ZARN_DUMP", dump_path);
  // In the order the table must have, which is alphabetical by name. The second text is a dump
  // line that only this case produces; the stdin case has no fourth argument, so its input line
  // stands in.
  const std::pair<std::string, std::string> fourth_arg[] = {
      {"message_file_body_accepted", "arg --message-file"},
      {"positional_mangled_body_rejected", "arg --"},
      {"stdin_body_accepted", "stdin stdin reminder body"},
  };
  for (std::size_t i = 0; i < intake::kTableSize; ++i) {
    const runner::TestEntry entry = runner::to_entry(*intake::test_table[i]);
    ASSERT_EQ(entry.desc.name, fourth_arg[i].first);
    // Checked first because the call below uses the static_test member, which belongs to this
    // kind.
    ASSERT_EQ(entry.fn.kind, runner::TestFn::Kind::static_test);
    const bool rejecting = entry.desc.name == "positional_mangled_body_rejected";
    fake("", rejecting ? "NEW-ALARM-INVALID" : "NEW-ALARM-SCHEDULED", rejecting ? "2" : "0");
    // An entry reports its result as a return value, nullopt for a pass, so run_case is not needed
    // here.
    EXPECT_EQ(entry.fn.static_test(), std::nullopt) << entry.desc.name;
    auto dump = platform::read_file(dump_path);
    ASSERT_TRUE(dump.ok());
    EXPECT_NE(dump.value().find("arg " + kRealZarn + "\narg new-alarm\narg test-id\narg +1h\n"), std::string::npos)
        << dump.value();
    // The added newline makes the match end with the line: without it "arg --" would also be found
    // in "arg --message-file".
    EXPECT_NE(dump.value().find(fourth_arg[i].second + "\n"), std::string::npos) << dump.value();
  }
}

TEST_F(IntakeCaseTest, PreparedHomeHoldsExactlyTheTwoFilesAndQorv) {
  const platform::TempDir home = temp_dir();
  // The command is built but never run, so whatever lies in the home afterwards was put there by
  // the preparation alone.
  const platform::Command cmd = intake::cli_command_in_home(home.path());

  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(to_path(home.path()))) {
    entries.push_back(to_text(fs::relative(entry.path(), to_path(home.path())).generic_u8string()) +
                      (entry.is_directory() ? "/" : ""));
  }
  // Directory iteration has no defined order, so the entries are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{".claude/", ".claude/LIVE_AGENT_IDS.json", ".claude/settings.json", "qorv/"}));

  const std::string claude = platform::join_path(home.path(), ".claude");
  auto settings = platform::read_file(platform::join_path(claude, "settings.json"));
  auto agent_ids = platform::read_file(platform::join_path(claude, "LIVE_AGENT_IDS.json"));
  ASSERT_TRUE(settings.ok());
  ASSERT_TRUE(agent_ids.ok());
  // This build's path is an ordinary one: it goes in unchanged, and no backslash anywhere.
  EXPECT_EQ(settings.value(), settings_for(intake::kZarnBuildPath));
  EXPECT_EQ(settings.value().find('\\'), std::string::npos);
  EXPECT_EQ(agent_ids.value(), R"({"ids":[],"last_used":""})");

  EXPECT_EQ(cmd.program(), kFakeZarn);
  EXPECT_TRUE(cmd.arguments().empty());
  // Compared as a sequence, so the order in which the preparation sets the variables counts as
  // well.
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"HOME", home.path()},
      {"USERPROFILE", home.path()},
      {"QORV_HOME", platform::join_path(home.path(), "qorv")},
  };
  EXPECT_EQ(cmd.env_overrides(), overrides);
}

// A home where one step of the preparation cannot succeed, and where that step stands.
struct BlockedStep {
  const char* label;
  // Handed to `at` as the text to look for, so it must match the source of that function character
  // for character, and its first match there must be the intended step.
  const char* step;  // the start of the step's text in cli_command_in_home
  // Makes the obstacle inside `scratch` and gives the home to prepare.
  std::string (*block)(const std::string& scratch);
  // Repeats the failing operation, for the error it gives.
  platform::IoStatus (*repeat)(const std::string& home);
};

std::string claude_file(const std::string& home, const char* name) {
  return platform::join_path(platform::join_path(home, ".claude"), name);
}

// Each obstacle lets the steps before it succeed, or the failure would stand at an earlier
// position. A directory stands where a file must be written, or a file where a directory must be
// made.
const BlockedStep kBlockedSteps[] = {
    {"claude_under_a_file", "INTAKE_OK(platform::create_dir_all(claude))",
     [](const std::string& scratch) {
       (void)platform::write_file(platform::join_path(scratch, "file"), "");
       // The home lies below a regular file, so not even its own directory can be made.
       return platform::join_path(platform::join_path(scratch, "file"), "home");
     },
     [](const std::string& home) { return platform::create_dir_all(platform::join_path(home, ".claude")); }},
    {"settings_is_a_directory", "INTAKE_OK(platform::write_file(settings_path",
     [](const std::string& scratch) {
       (void)platform::create_dir_all(claude_file(scratch, "settings.json"));
       return scratch;
     },
     [](const std::string& home) { return platform::write_file(claude_file(home, "settings.json"), ""); }},
    {"agent_ids_is_a_directory", "INTAKE_OK(platform::write_file(agent_ids_path",
     [](const std::string& scratch) {
       (void)platform::create_dir_all(claude_file(scratch, "LIVE_AGENT_IDS.json"));
       // Creating this directory also creates .claude, which the first step accepts as already
       // there. settings.json is then written normally, and the write of this name is the first to
       // fail.
       return scratch;
     },
     [](const std::string& home) { return platform::write_file(claude_file(home, "LIVE_AGENT_IDS.json"), ""); }},
    {"qorv_is_a_file", R"(INTAKE_OK(platform::create_dir_all(platform::join_path(home, "qorv")))",
     [](const std::string& scratch) {
       (void)platform::write_file(platform::join_path(scratch, "qorv"), "");
       return scratch;
     },
     [](const std::string& home) { return platform::create_dir_all(platform::join_path(home, "qorv")); }},
};

TEST_F(IntakeCaseTest, EachPreparationStepFailsAtItsOwnPosition) {
  for (const auto& step : kBlockedSteps) {
    SCOPED_TRACE(step.label);
    const platform::TempDir scratch = temp_dir();
    const std::string home = step.block(scratch.path());
    // Runs the blocked operation directly to obtain the platform's own error text, which differs
    // between systems and so is not written out here. The attempt fails, so the obstacle is still
    // there for the real run.
    const platform::IoStatus error = step.repeat(home);
    ASSERT_TRUE(error.has_value());
    // The function takes the home as an argument, so a lambda wraps it into the call without
    // arguments that run_case makes.
    EXPECT_EQ(run_case([&] { (void)intake::cli_command_in_home(home); }),
              at(kPrepareHome, step.step, kUnexpected + error->debug()));
  }
}

TEST_F(IntakeCaseTest, NoTemporaryDirectoryFailsTheFirstStep) {
  const platform::TempDir scratch = temp_dir();
  const std::string missing = platform::join_path(scratch.path(), "missing");
  // Covers the names used on POSIX and on Windows. The scratch directory has to be made before
  // this point, since from here on creating one fails.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env_.set(name, missing);
  // Gives the error text to expect. One text serves for all three cases, each of which makes its
  // temporary directory in its own body, hence three different positions.
  auto made = platform::TempDir::create();
  ASSERT_FALSE(made.ok());
  const std::string expected = kUnexpected + made.error().debug();
  EXPECT_EQ(run_case(&intake::stdin_body_accepted), at(kStdinCase, kTempDirStep, expected));
  EXPECT_EQ(run_case(&intake::message_file_body_accepted), at(kFileCase, kTempDirStep, expected));
  EXPECT_EQ(run_case(&intake::positional_mangled_body_rejected), at(kPositionalCase, kTempDirStep, expected));
}

TEST_F(IntakeCaseTest, ZarnThatCannotStartFailsTheRunStep) {
  const platform::TempDir scratch = temp_dir();
  // zarn is found, but the runner that would start it does not exist.
  const std::string runner = platform::join_path(scratch.path(), "no-such-runner");
  env_.set(kRunnerVar, runner);
  // The same shape of command as the cases build, with the runner as program and the path of zarn
  // as argument, so the start fails with the same error.
  auto run = platform::Command(runner).arg(kFakeZarn).run();
  ASSERT_FALSE(run.ok());
  const std::string expected = "spawn zarn: " + run.error().debug();
  EXPECT_EQ(run_case(&intake::stdin_body_accepted), at(kStdinCase, kRunStep, expected));
  EXPECT_EQ(run_case(&intake::message_file_body_accepted), at(kFileCase, kRunStep, expected));
  EXPECT_EQ(run_case(&intake::positional_mangled_body_rejected), at(kPositionalCase, kRunStep, expected));
}

}  // namespace
}  // namespace suite_test
