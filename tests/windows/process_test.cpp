// What the Windows command-running layer must get right that POSIX never sees: one command
// line string that the child's C runtime splits back into the arguments, an environment
// whose names ignore case, 32-bit exit codes, and the wide command line of our own process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "raw_spawn.hpp"
#include "test_env.hpp"

namespace {

const std::string probe = INTAKE_WIN_PROBE;

platform::Output run(const platform::Command& command) {
  platform::Result<platform::Output> result = command.run();
  if (!result) {
    ADD_FAILURE() << "run failed: " << result.error().debug();
    return {};
  }
  return std::move(result).value();
}

std::string echoed(const std::vector<std::string>& args) {
  std::string crt, own;
  for (const std::string& a : args) {
    crt += "crt[" + a + "]\n";
    own += "own[" + a + "]\n";
  }
  return crt + own;
}

// Each list goes through Command's quoting and comes back through the child's C runtime and
// through process_arguments; both must give the list unchanged.
TEST(WindowsCommandLine, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "two words", "tab\there", "line\nbreak"},
      {""},
      {"", "between", ""},
      {"say \"hi\"", "\"", "\"\"", "a\"b\"c"},
      {"trailing\\", "two words\\", "two words\\\\", "\\"},
      {"\\\\server\\share\\", "C:\\Program Files\\", "back\\\"quote", "\\\\\"", "\\\" \\\\\""},
      {"C:/Program Files/Git/gsd-plan-phase 19"},
      {"ünïcødé ☃", "astral 𝄞 text", "mixed \"ü\\\" end\\"},
  };
  for (const auto& args : cases) {
    platform::Command command(probe);
    command.arg("args").args(args);
    const platform::Output out = run(command);
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stdout_bytes, echoed(args)) << "first argument: [" << args.front() << "]";
    EXPECT_EQ(out.stderr_bytes, "");
  }
}

TEST(WindowsCommandLine, ProgramPathWithSpacesAndForwardSlashes) {
  // The program goes into the command line too: a path with spaces must stay one word.
  wchar_t dir[MAX_PATH + 1];
  ASSERT_NE(GetTempPathW(MAX_PATH + 1, dir), 0u);
  const std::wstring folder = std::wstring(dir) + L"probe dir ü " + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring copy = folder + L"\\win probe.exe";
  ASSERT_TRUE(CopyFileW(wintest::wide(probe).c_str(), copy.c_str(), FALSE));

  std::string path = wintest::narrow(copy);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  platform::Command command(path);
  command.arg("args").arg("x y");
  const platform::Output out = run(command);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(folder.c_str());
  EXPECT_EQ(out.stdout_bytes, echoed({"x y"}));
}

TEST(WindowsEnvironment, OverridesReplaceInheritedNamesOfAnyCase) {
  // Windows matches variable names without regard to case; an override must replace the
  // inherited variable, not sit beside it where the child might read the stale one.
  test_support::EnvGuard env;
  env.set("Qorv_Home", "stale");
  env.set("INTAKE_PROBE_INHERITED", "inherited ü");
  ASSERT_EQ(test_support::get_env("Qorv_Home"), "stale");
  ASSERT_EQ(test_support::get_env("INTAKE_PROBE_INHERITED"), "inherited ü");
  const std::string home = "C:\\Users\\tëst home";
  platform::Command command(probe);
  command.env("HOME", home).env("USERPROFILE", home).env("QORV_HOME", home + "\\qorv");
  command.args({"env", "HOME", "USERPROFILE", "QORV_HOME", "INTAKE_PROBE_INHERITED"});
  const platform::Output out = run(command);

  EXPECT_EQ(out.status.code, 0u);
  EXPECT_EQ(out.stdout_bytes, "HOME=" + home + "\nUSERPROFILE=" + home + "\nQORV_HOME=" + home +
                                  "\\qorv\nINTAKE_PROBE_INHERITED=inherited ü\n");
}

TEST(WindowsExitStatus, ThirtyTwoBitCodesSurvive) {
  for (const std::uint32_t code : {0u, 1u, 101u, 255u, 256u, 300u, 65536u, 0xC0000005u}) {
    platform::Command command(probe);
    command.args({"exit", std::to_string(code)});
    const platform::Output out = run(command);
    EXPECT_EQ(out.status.code, code);
    EXPECT_EQ(out.status.success(), code == 0);
  }
}

TEST(WindowsStandardOutput, PipeNamesOfMsysAndCygwinTerminalsCountAsTerminals) {
  // The terminal emulators of msys and cygwin hand programs a named pipe; its name is the
  // only sign of a terminal.
  struct Case {
    const wchar_t* name;  // nullptr: an anonymous pipe
    const char* expected;
  };
  const Case cases[] = {
      {L"\\\\.\\pipe\\msys-1888ae32e00d56aa-pty0-to-master", "1"},
      {L"\\\\.\\pipe\\cygwin-e022582115c10879-pty4-from-master", "1"},
      {L"\\\\.\\pipe\\msys-1888ae32e00d56aa-nopty", "0"},
      {L"\\\\.\\pipe\\intake-pty0-to-master", "0"},
      {nullptr, "0"},
  };
  for (const Case& c : cases) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (c.name) {
      std::wstring name = c.name;
      name += L"-" + std::to_wstring(GetCurrentProcessId());
      read_end = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                  nullptr);
      ASSERT_NE(read_end, INVALID_HANDLE_VALUE);
      SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
      write_end = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(write_end, INVALID_HANDLE_VALUE);
    } else {
      ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    }
    const wintest::RawRun r =
        wintest::spawn_raw(wintest::wide(probe), L"win_probe.exe is-terminal", write_end);
    CloseHandle(write_end);
    char byte = 0;
    DWORD got = 0;
    ReadFile(read_end, &byte, 1, &got, nullptr);
    CloseHandle(read_end);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(std::string(&byte, got), c.expected) << (c.name ? wintest::narrow(c.name) : "anonymous pipe");
  }
}

// Whether the process has ended; waits for it up to a bound far above any real teardown.
bool has_ended(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;  // gone already
  const bool ended = ::WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

void end_process(DWORD pid) {
  if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    ::TerminateProcess(process, 1);
    ::CloseHandle(process);
  }
}

// An early end (release_owned, in a probe of its own) ends the child it was running and what
// that child started, which lives on in the child's job object.
TEST(WindowsOwnedChildren, EarlyEndEndsTheChildAndWhatItStarted) {
  const platform::TempDir dir = platform::TempDir::create().value();
  const std::string ids_path = platform::join_path(dir.path(), "ids.txt");
  const platform::Output out = run(platform::Command(probe).args({"own-and-end", ids_path}));
  EXPECT_EQ(out.stdout_bytes, "released\n");
  EXPECT_EQ(out.status.code, 0u);
  std::ifstream ids(ids_path);
  DWORD child = 0, grandchild = 0;
  ASSERT_TRUE(ids >> child >> grandchild);
  const bool child_ended = has_ended(child);
  const bool grandchild_ended = has_ended(grandchild);
  if (!child_ended) end_process(child);
  if (!grandchild_ended) end_process(grandchild);
  EXPECT_TRUE(child_ended);
  EXPECT_TRUE(grandchild_ended);
}

// A child that exits while a process it started holds its outputs: the run ends after the
// grace period with what was read, and says the outputs were cut. What the child left running
// in its job ends with the run.
TEST(WindowsOwnedChildren, OutputsHeldByWhatTheChildStartedAreCut) {
  const platform::Output out = run(platform::Command(probe).arg("output-helper"));
  DWORD sleeper = 0;
  ASSERT_EQ(out.stdout_bytes.rfind("sleeper ", 0), 0u) << out.stdout_bytes;
  sleeper = static_cast<DWORD>(std::stoul(out.stdout_bytes.substr(8)));
  const bool sleeper_ended = has_ended(sleeper);
  if (!sleeper_ended) end_process(sleeper);
  EXPECT_TRUE(sleeper_ended);
  EXPECT_EQ(out.stdout_bytes, "sleeper " + std::to_string(sleeper) + "\n");
  EXPECT_EQ(out.stderr_bytes, "scheduled\n");
  EXPECT_EQ(out.status.code, 0u);
  EXPECT_TRUE(out.outputs_cut);
}

}  // namespace
