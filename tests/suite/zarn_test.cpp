// The stand-in zarn: the three ways a body comes in, and every refusal with its reason.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "support.hpp"

namespace suite_test {
namespace {

// Exit code and error text held together, so that one EXPECT_EQ compares both and a failure shows
// both.
struct ZarnRun {
  std::uint32_t code;
  std::string err;
  bool operator==(const ZarnRun&) const = default;
};

// gtest prints a failed comparison through this, found because it stands in ZarnRun's namespace:
// code 2 with text "x" reads `2 [x]`.
std::ostream& operator<<(std::ostream& out, const ZarnRun& r) { return out << r.code << " [" << r.err << "]"; }

// zarn's standard error is the C runtime's: on Windows it ends lines with CR LF.
std::string without_cr(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR goes only when a LF follows directly: "a\r\nb\rc" becomes "a\nb\rc". A lone or last CR
    // stays, so a comparison still shows it.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

ZarnRun run_zarn(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
  platform::Command cmd(kRealZarn);
  cmd.args(std::move(args));
  // An absent input and an empty one differ here: with nullopt no standard input is set on the
  // command at all.
  if (input) cmd.stdin_bytes(*input);
  auto run = cmd.run();
  // No row expects 999, so a program that could not be run fails the comparison, with the
  // platform's error text in place of zarn's.
  if (!run) return {999, run.error().debug()};
  // Holds for accepted and refused runs alike: even the success lines are expected on standard
  // error. EXPECT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(run.value().stdout_bytes, "");
  return {run.value().status.code, without_cr(run.value().stderr_bytes)};
}

const std::string kScheduled = "NEW-ALARM-SCHEDULED\n";
const std::string kUsage = "NEW-ALARM-INVALID: usage: zarn new-alarm ID WHEN [--message-file PATH | -- BODY]\n";

TEST(StandInZarnTest, TakesTheBodyFromStandardInputTheFileOrAfterDashes) {
  auto scratch = platform::TempDir::create();
  ASSERT_TRUE(scratch.ok());
  const std::string msg = platform::join_path(scratch.value().path(), "msg.txt");
  // The line feed is part of the body: 18 characters and the LF make the 19 bytes expected below.
  ASSERT_FALSE(platform::write_file(msg, "reminder from file\n"));

  EXPECT_EQ(run_zarn({"new-alarm", "test-id", "+1h"}, "stdin reminder body"),
            (ZarnRun{0, "alarm test-id at +1h: 19 bytes of body\n" + kScheduled}));
  EXPECT_EQ(run_zarn({"new-alarm", "test-id", "+1h", "--message-file", msg}),
            (ZarnRun{0, "alarm test-id at +1h: 19 bytes of body\n" + kScheduled}));
  // With the body given another way, standard input is not read: its text does not count.
  EXPECT_EQ(run_zarn({"new-alarm", "a", "b", "--message-file", msg}, "much longer input that is ignored"),
            (ZarnRun{0, "alarm a at b: 19 bytes of body\n" + kScheduled}));
  // The two texts differ in length, 8 bytes after the dashes and 7 on standard input, so the count
  // tells which one was taken.
  EXPECT_EQ(run_zarn({"new-alarm", "a", "b", "--", "call mum"}, "ignored"),
            (ZarnRun{0, "alarm a at b: 8 bytes of body\n" + kScheduled}));
  // Drive paths and slashes are fine when no emulation shell's installation folder shows.
  EXPECT_EQ(run_zarn({"new-alarm", "a", "b", "--", "D:/Projects/notes"}),
            (ZarnRun{0, "alarm a at b: 17 bytes of body\n" + kScheduled}));
  // The same text that the refusal test passes with an installation folder in front. As typed, its
  // leading slash is no reason to refuse it.
  EXPECT_EQ(run_zarn({"new-alarm", "a", "b", "--", "/gsd-plan-phase 19"}),
            (ZarnRun{0, "alarm a at b: 18 bytes of body\n" + kScheduled}));
}

// Each row must end with code 2 and exactly its message. No row gives standard input, so the one
// with only an id and a time ends as an empty body.
TEST(StandInZarnTest, RefusesMangledEmptyUnreadableAndMalformed) {
  auto scratch = platform::TempDir::create();
  ASSERT_TRUE(scratch.ok());
  // Also passed as a message file itself: a folder is refused with the same reason as a path that
  // is not there.
  const std::string dir = scratch.value().path();
  const std::string empty = platform::join_path(dir, "empty.txt");
  const std::string missing = platform::join_path(dir, "missing.txt");
  // Four bytes, all white space: a body counts as empty when nothing else is in it, not only at
  // zero length.
  ASSERT_FALSE(platform::write_file(empty, " \n\t\n"));
  // Starts with the quote that closes the body. Each row opens the quote and repeats its body
  // unchanged, with the case and slashes it was given.
  const std::string mangled_tail =
      "\" looks MSYS-mangled: a POSIX-emulation shell rewrote it into a path under its installation directory; "
      "pass the body with --message-file or on standard input\n";

  // The first three rows vary drive letter, case and slash direction, and all must be recognised.
  // A usage row such as `new-alarm -- x` shows that the dashes do not pass for an id.
  const std::pair<std::vector<std::string>, std::string> table[] = {
      {{"new-alarm", "test-id", "+1h", "--", "C:/Program Files/Git/gsd-plan-phase 19"},
       "NEW-ALARM-INVALID: body \"C:/Program Files/Git/gsd-plan-phase 19" + mangled_tail},
      {{"new-alarm", "a", "b", "--", "c:\\msys64\\home\\ann"}, "NEW-ALARM-INVALID: body \"c:\\msys64\\home\\ann" + mangled_tail},
      {{"new-alarm", "a", "b", "--", "E:/program files (x86)/git/x"},
       "NEW-ALARM-INVALID: body \"E:/program files (x86)/git/x" + mangled_tail},
      {{"new-alarm", "a", "b", "--", "  "}, "NEW-ALARM-INVALID: the alarm body is empty\n"},
      {{"new-alarm", "a", "b"}, "NEW-ALARM-INVALID: the alarm body is empty\n"},
      {{"new-alarm", "a", "b", "--message-file", empty}, "NEW-ALARM-INVALID: the alarm body is empty\n"},
      {{"new-alarm", "a", "b", "--message-file", missing}, "NEW-ALARM-INVALID: cannot read the message file " + missing + "\n"},
      {{"new-alarm", "a", "b", "--message-file", dir}, "NEW-ALARM-INVALID: cannot read the message file " + dir + "\n"},
      {{}, kUsage},
      {{"list"}, kUsage},
      {{"new-alarm", "a"}, kUsage},
      {{"new-alarm", "--", "x"}, kUsage},
      {{"new-alarm", "", "b", "--", "x"}, "NEW-ALARM-INVALID: the alarm id and the time must not be empty\n"},
      {{"new-alarm", "a", "b", "extra"}, "NEW-ALARM-INVALID: unexpected argument: extra\n"},
      {{"new-alarm", "a", "b", "--"}, "NEW-ALARM-INVALID: exactly one body argument must follow --\n"},
      {{"new-alarm", "a", "b", "--", "x", "y"}, "NEW-ALARM-INVALID: exactly one body argument must follow --\n"},
      {{"new-alarm", "a", "b", "--message-file"}, "NEW-ALARM-INVALID: --message-file takes one path, once\n"},
      {{"new-alarm", "a", "b", "--message-file", empty, "--message-file", empty},
       "NEW-ALARM-INVALID: --message-file takes one path, once\n"},
      {{"new-alarm", "a", "b", "--message-file", empty, "--", "x"},
       "NEW-ALARM-INVALID: give the body either with --message-file or after --, not both\n"},
  };
  for (const auto& [args, err] : table) {
    std::string shown;
    // Brackets keep empty and spaced arguments visible: an empty id shows as
    // [new-alarm][][b][--][x].
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(run_zarn(args), (ZarnRun{2, err})) << shown;
  }
}

}  // namespace
}  // namespace suite_test
