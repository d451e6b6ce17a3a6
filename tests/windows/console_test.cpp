// The console terminal on a real console. Run inside a pseudo-terminal (run-in-console), where
// wine gives the process a console; the test's own output goes to a file, and the console is
// reached through CONOUT$, made standard output for the cases that want a console there.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/env.hpp"
#include "platform/stdio.hpp"
#include "raw_spawn.hpp"
#include "runner/term/console_terminal.hpp"
#include "runner/term/terminal.hpp"
#include "test_env.hpp"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console_, INVALID_HANDLE_VALUE) << "no console: run this test through run-in-console";
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console_, &info));
    saved_attributes_ = info.wAttributes;
    // Yellow on blue, as in the console's own colour table: 0x1E.
    ASSERT_TRUE(SetConsoleTextAttribute(console_, 0x1E));
  }

  void TearDown() override {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
    if (console_ != INVALID_HANDLE_VALUE) {
      SetConsoleTextAttribute(console_, saved_attributes_);
      CloseHandle(console_);
    }
  }

  WORD attributes() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EXPECT_TRUE(GetConsoleScreenBufferInfo(console_, &info));
    return info.wAttributes;
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
  HANDLE saved_out_ = nullptr;
  WORD saved_attributes_ = 0;
};

TEST_F(ConsoleTest, AttributesFollowTheColorsAndResetRestoresThem) {
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, console_));
  EXPECT_TRUE(platform::stdout_is_terminal());

  const std::unique_ptr<runner::Terminal> terminal = runner::open_console_terminal();
  auto* console = dynamic_cast<runner::ConsoleTerminal*>(terminal.get());
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->default_fg(), 11u);  // 0x0E: intensity + red + green: bright yellow
  EXPECT_EQ(console->default_bg(), 4u);   // 0x10: blue

  EXPECT_TRUE(console->set_foreground(1).ok());
  EXPECT_EQ(attributes(), 0x14);  // red on blue
  EXPECT_TRUE(console->set_foreground(10).ok());
  EXPECT_EQ(attributes(), 0x1A);  // bright green on blue
  EXPECT_TRUE(console->reset().ok());
  EXPECT_EQ(attributes(), 0x1E);
}

TEST_F(ConsoleTest, WithoutTermTheOutputTerminalIsTheConsole) {
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, console_));
  test_support::EnvGuard env;
  env.unset("TERM");
  env.unset("MSYSCON");
  const std::unique_ptr<runner::Terminal> terminal = runner::open_output_terminal(runner::read_terminal_environment());
  auto* console = dynamic_cast<runner::ConsoleTerminal*>(terminal.get());
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(console->set_foreground(2).ok());
  EXPECT_EQ(attributes(), 0x12);
  EXPECT_TRUE(console->reset().ok());
  EXPECT_EQ(attributes(), 0x1E);
}

TEST_F(ConsoleTest, RedirectedOutputChangesNothingAndWritesNothing) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  ASSERT_NE(GetTempPathW(MAX_PATH + 1, dir), 0u);
  ASSERT_NE(GetTempFileNameW(dir, L"wct", 0, name), 0u);
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, file));
  EXPECT_FALSE(platform::stdout_is_terminal());

  {
    const std::unique_ptr<runner::Terminal> terminal = runner::open_console_terminal();
    auto* console = dynamic_cast<runner::ConsoleTerminal*>(terminal.get());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->default_fg(), 7u);
    EXPECT_EQ(console->default_bg(), 0u);
    EXPECT_TRUE(console->set_foreground(1).ok());
    EXPECT_EQ(attributes(), 0x1E);
    EXPECT_TRUE(console->reset().ok());
    EXPECT_EQ(attributes(), 0x1E);
  }
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 0);
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
  CloseHandle(file);
}

// The whole chain on a console: the pretty report of a failing run with --color always and no
// TERM colours "FAILED" through the console's attributes and writes no escape byte. What the
// child wrote is read back from the screen buffer, character and attribute per cell.
TEST_F(ConsoleTest, AFailedTestIsRedOnTheConsoleWithoutEscapeBytes) {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console_, &before));
  test_support::EnvGuard env;
  env.unset("TERM");
  env.unset("MSYSCON");
  env.set("INTAKE_BIN_EXE_zarn", "C:\\no-such-folder\\zarn.exe");
  const wintest::RawRun run =
      wintest::spawn_raw(wintest::wide(INTAKE_SUITE_EXE),
                         L"new_alarm_intake.exe --color always --test-threads 1 --exact stdin_body_accepted", console_);
  EXPECT_EQ(run.exit_code, 101u);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(attributes(), 0x1E);  // the report ends with the colour reset

  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console_, &after));
  ASSERT_GT(after.dwCursorPosition.Y, before.dwCursorPosition.Y) << "the buffer scrolled or nothing was written";
  const SHORT width = after.dwSize.X;
  std::string failed_rows;  // each row that holds FAILED, with its colors: F for 0x14, . for 0x1E
  bool escape_seen = false;
  for (SHORT row = before.dwCursorPosition.Y; row < after.dwCursorPosition.Y; ++row) {
    std::wstring text(static_cast<std::size_t>(width), L' ');
    std::basic_string<WORD> colors(static_cast<std::size_t>(width), 0);
    DWORD got = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(console_, text.data(), static_cast<DWORD>(width), {0, row}, &got));
    ASSERT_TRUE(ReadConsoleOutputAttribute(console_, colors.data(), static_cast<DWORD>(width), {0, row}, &got));
    if (text.find(L'\x1b') != std::wstring::npos) escape_seen = true;
    const std::size_t at = text.find(L"FAILED");
    if (at == std::wstring::npos) continue;
    // At most 80 columns (a wider console would also show the run's duration).
    text.resize(std::min<std::size_t>(text.size(), 80));
    const std::size_t end = text.find_last_not_of(L' ') + 1;
    std::string shown = wintest::narrow(text.substr(0, end)) + "\n";
    for (std::size_t i = 0; i < end; ++i) shown += colors[i] == 0x14 ? 'F' : colors[i] == 0x1E ? '.' : '?';
    failed_rows += shown + "\n";
  }
  EXPECT_FALSE(escape_seen);
  EXPECT_EQ(failed_rows,
            "test stdin_body_accepted ... FAILED\n"
            ".............................FFFFFF\n"
            "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 2 filtered out;\n"
            ".............FFFFFF............................................................\n");
}

}  // namespace
