// The intake suite: how `zarn new-alarm` takes in the body of a new alarm. Each case records
// where it is declared and failures report the lines of the checks, so moving a line here
// moves a reported position.
#include "new_alarm_intake.hpp"

#include <string>
#include <utility>

#include "build_info.hpp"
#include "intake_support.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"
#include "platform/text.hpp"

namespace intake {
platform::Command cli_command_in_home(const std::string& home) {
  const std::string claude = platform::join_path(home, ".claude");
  INTAKE_OK(platform::create_dir_all(claude));

  // The host application's settings point it at the zarn this build made, the path with
  // forward slashes only.
  const std::string settings = settings_json(kZarnBuildPath);
  const std::string settings_path = platform::join_path(claude, "settings.json");
  INTAKE_OK(platform::write_file(settings_path, settings));

  // The host's record of live agents: none, and none used yet.
  const std::string agent_ids_path = platform::join_path(claude, "LIVE_AGENT_IDS.json");
  constexpr std::string_view agent_ids = R"({"ids":[],"last_used":""})";
  INTAKE_OK(platform::write_file(agent_ids_path, agent_ids));

  // The companion tool's home, empty.
  INTAKE_OK(platform::create_dir_all(platform::join_path(home, "qorv")));

  platform::Command cmd = INTAKE_LOCATED(intake::locate_built_executable("zarn"));
  cmd.env("HOME", home);
  cmd.env("USERPROFILE", home);
  cmd.env("QORV_HOME", platform::join_path(home, "qorv"));
  return cmd;
}

// The body on standard input, without a final line feed.
INTAKE_TEST(stdin_body_accepted, runner::Category::integration) {
  const platform::TempDir tmp = INTAKE_OK(platform::TempDir::create());
  platform::Command cmd = cli_command_in_home(tmp.path());
  cmd.args({"new-alarm", "test-id", "+1h"});
  cmd.stdin_bytes("stdin reminder body");
  cmd.watch("NEW-ALARM-SCHEDULED");

  const platform::Output out = INTAKE_SPAWNED(run_once(std::move(cmd)));
  const platform::LossyText stdout_text(out.stdout_bytes);
  const platform::LossyText stderr_text(out.stderr_bytes);

  INTAKE_CHECK(out.status.success(), concat("expected success; status=", out.status.debug(), " stdout=", stdout_text,
                                            " stderr=", stderr_text));

  // The marker, not the exit code, shows that the alarm was scheduled: a zarn that exits
  // with 0 without reading its input writes no marker. Markers are matched with their case:
  // "new-alarm-scheduled" is not the marker. They are searched in all that zarn wrote, of
  // which the run keeps only the start and the end.
  INTAKE_CHECK(out.stderr_has("NEW-ALARM-SCHEDULED"), concat("expected scheduled status; stderr=", stderr_text));
}

// The body in a file named by --message-file, ending with a line feed as editors leave it.
// Standard input is closed at once: zarn must take the body from the file alone. The home
// then holds the message file beside .claude and qorv.

INTAKE_TEST(message_file_body_accepted, runner::Category::integration) {
  const platform::TempDir tmp = INTAKE_OK(platform::TempDir::create());
  const std::string msg = platform::join_path(tmp.path(), "msg.txt");
  INTAKE_OK(platform::write_file(msg, "reminder from file\n"));

  platform::Command cmd = cli_command_in_home(tmp.path());
  cmd.args({
      "new-alarm",
      "test-id",
      "+1h",
      "--message-file",
      msg,
  });
  cmd.watch("NEW-ALARM-SCHEDULED");

  const platform::Output out = INTAKE_SPAWNED(run_once(std::move(cmd)));
  const platform::LossyText stderr_text(out.stderr_bytes);

  INTAKE_CHECK(out.status.success(), concat("expected success; status=", out.status.debug(), " stderr=", stderr_text));

  // As with standard input, the marker shows that the alarm was scheduled; a zero exit code
  // alone does not prove that zarn read the file. Markers are matched with their case, so
  // "new-alarm-scheduled" does not count.
  INTAKE_CHECK(out.stderr_has("NEW-ALARM-SCHEDULED"), concat("expected scheduled status; stderr=", stderr_text));
}

// A positional body that a POSIX-emulation shell on Windows rewrote before zarn saw it: the
// user typed "/gsd-plan-phase 19" and Git Bash turned the leading slash into its installation
// directory. zarn must refuse it rather than schedule a path as the reminder text.

INTAKE_TEST(positional_mangled_body_rejected, runner::Category::integration) {
  const platform::TempDir tmp = INTAKE_OK(platform::TempDir::create());
  platform::Command cmd = cli_command_in_home(tmp.path());
  cmd.args({
      "new-alarm",
      "test-id",
      "+1h",
      "--",
      "C:/Program Files/Git/gsd-plan-phase 19",
  });
  cmd.watch("MSYS-mangled").watch("NEW-ALARM-INVALID");

  const platform::Output out = INTAKE_SPAWNED(run_once(std::move(cmd)));
  const platform::LossyText stderr_text(out.stderr_bytes);

  INTAKE_CHECK(!out.status.success(), concat("expected non-zero exit; stderr=", stderr_text));

  // Either marker will do: "MSYS-mangled" names the cause, "NEW-ALARM-INVALID" is the
  // general refusal of a body that zarn will not take. Both are matched with their case, so
  // a lower-case word in some other message does not count.
  INTAKE_CHECK(out.stderr_has("MSYS-mangled") || out.stderr_has("NEW-ALARM-INVALID"),
               concat("expected rejection diagnostic; stderr=", stderr_text));
}

std::string settings_json(std::string_view exe_path) {
  // The host reads the path with forward slashes on every platform. A path is the build's,
  // not a user's, but it may still hold a quote or a control character: those are escaped,
  // or the file would not be JSON. Ordinary paths need no escaping and come out unchanged.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path;
  path.reserve(exe_path.size());
  for (const char c : exe_path) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': path += '/'; break;
      case '"': path += "\\\""; break;
      case '\b': path += "\\b"; break;
      case '\f': path += "\\f"; break;
      case '\n': path += "\\n"; break;
      case '\r': path += "\\r"; break;
      case '\t': path += "\\t"; break;
      default:
        if (byte < 0x20) {
          path += "\\u00";
          path += kHex[byte >> 4];
          path += kHex[byte & 0xf];
        } else {
          path += c;
        }
    }
  }
  return R"({"env":{"ZARN":")" + path + R"(","LIVE":")" + path + R"( live"},"hooks":{}})";
}

// Every case declared above, in byte order of the names: the runner keeps this order.
INTAKE_TEST_TABLE(declared_cases);
const std::array<const runner::StaticTest*, kTableSize> test_table = declared_cases;

}  // namespace intake

#ifndef INTAKE_SUITE_NO_MAIN
#include "runner/entry.hpp"

int main(int argc, char** argv) { return runner::test_main_static(argc, argv, intake::test_table); }
#endif
