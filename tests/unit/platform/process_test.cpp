#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "platform/process.hpp"
#include "process_output.hpp"
#include "test_env.hpp"
#include "win_cmdline.hpp"

namespace {

using platform::Command;
using platform::Output;
using platform_test::child_path;

Output run_ok(const Command& command) {
  auto result = command.run();
  if (!result) {
    ADD_FAILURE() << result.error().debug();
    return {};
  }
  return std::move(result).value();
}

Command child(const std::string& mode) { return std::move(Command(child_path()).arg(mode)); }

char pattern_byte(std::size_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

// Arguments come back byte for byte; on Windows this is the quoting test too.
TEST(Command, ArgumentsArriveExactly) {
  const std::vector<std::string> args = {
      "plain", "with space", "", "tab\there", "quote\"inside", "\"", "\"\"", "back\\slash",
      "trailing\\", "trailing two\\\\", "\\\"", "a\\\\\"b", "\\\\server\\share dir\\",
      "  ", "line\nfeed", "\xC3\xBC\xC3\xB1\xC3\xAF\xE2\x82\xAC", "*?[]", "$HOME %PATH%", "'single'"};
  Output out = run_ok(child("args").args(args));
  std::string expected;
  for (const auto& a : args) expected += a + '\0';
  EXPECT_EQ(out.stdout_bytes, expected);
  EXPECT_EQ(out.stderr_bytes, "");
  EXPECT_EQ(out.status.code, 0u);
}

TEST(Command, OverridesSeenAndRestInherited) {
  test_support::EnvGuard env;
  env.set("INTAKE_PT_KEEP", "kept value");
  env.set("INTAKE_PT_OVER", "old");
  env.unset("INTAKE_PT_ABSENT");
  Command command = child("env").args(
      {"INTAKE_PT_KEEP", "INTAKE_PT_OVER", "INTAKE_PT_NEW", "INTAKE_PT_TWICE", "INTAKE_PT_ABSENT"});
  command.env("INTAKE_PT_OVER", "new")
      .env("INTAKE_PT_NEW", "a=b \xC3\xBC")
      .env("INTAKE_PT_TWICE", "first")
      .env("INTAKE_PT_TWICE", "second");
  Output out = run_ok(command);
  EXPECT_EQ(out.stdout_bytes,
            "INTAKE_PT_KEEP=kept value\n"
            "INTAKE_PT_OVER=new\n"
            "INTAKE_PT_NEW=a=b \xC3\xBC\n"
            "INTAKE_PT_TWICE=second\n"
            "INTAKE_PT_ABSENT unset\n");
}

// Both pipes full at once: a runner that drains one stream before the other deadlocks here.
TEST(Command, LargeOutputOnBothStreams) {
  constexpr std::size_t mib = 64;
  Output out = run_ok(child("flood").arg(std::to_string(mib)).keep_output(SIZE_MAX));
  std::string expected(mib * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = pattern_byte(i);
  EXPECT_EQ(out.status.code, 0u);
  EXPECT_TRUE(out.stdout_bytes == expected) << "stdout differs, size " << out.stdout_bytes.size();
  EXPECT_TRUE(out.stderr_bytes == expected) << "stderr differs, size " << out.stderr_bytes.size();
}

// Input and output at once: 8 MiB echoed back only works if input is written while output
// is read.
TEST(Command, InputDeliveredExactly) {
  std::mt19937 gen(7);
  std::string big(8 * 1024 * 1024, '\0');
  for (auto& c : big) c = static_cast<char>(gen());
  const std::vector<std::string> inputs = {"stdin reminder body", std::string("a\0\r\n\xFF", 5), big};
  for (const auto& input : inputs) {
    Output out = run_ok(child("cat").stdin_bytes(input).keep_output(SIZE_MAX));
    EXPECT_TRUE(out.stdout_bytes == input) << "input of " << input.size() << " bytes";
    EXPECT_EQ(out.stderr_bytes, std::to_string(input.size()));
  }
}

// Without input, or with empty input, the child's first read sees end of file (a runner that
// left the pipe open would hang here until the child's watchdog fires with status 99).
TEST(Command, NoInputClosesAtOnce) {
  for (bool empty_given : {false, true}) {
    Command command = child("cat");
    if (empty_given) command.stdin_bytes("");
    Output out = run_ok(command);
    EXPECT_EQ(out.status.code, 0u);
    EXPECT_EQ(out.stdout_bytes, "");
    EXPECT_EQ(out.stderr_bytes, "0");
  }
}

// A child that exits without reading its input: the write fails quietly, nothing crashes.
TEST(Command, ChildIgnoringInput) {
  Output out = run_ok(child("exit").arg("3").stdin_bytes(std::string(4 * 1024 * 1024, 'x')));
  EXPECT_EQ(out.status.code, 3u);
}

TEST(Command, ExitCodes) {
  std::vector<std::uint32_t> codes = {0, 1, 2, 101, 255};
#ifdef _WIN32
  codes.insert(codes.end(), {256, 0xC0000005u, 0xFFFFFFFFu});
#endif
  for (auto code : codes) {
    Output out = run_ok(child("exit").arg(std::to_string(code)));
    EXPECT_EQ(out.status.code, code);
    EXPECT_EQ(out.status.success(), code == 0);
  }
}

TEST(Command, ExitStatusDebug) {
  EXPECT_EQ(platform::ExitStatus{2}.debug(), "ExitStatus(ExitStatus(2))");
  EXPECT_EQ(platform::ExitStatus{4294967295u}.debug(), "ExitStatus(ExitStatus(4294967295))");
}

TEST(Command, MissingProgramNamesIt) {
  for (std::string program : {"intake-no-such-program", "./no/such/dir/intake-no-such-program"}) {
    auto result = Command(program).arg("x").run();
    ASSERT_FALSE(result.ok()) << program;
    const auto& error = result.error();
    EXPECT_EQ(error.kind, platform::ErrorKind::not_found) << error.debug();
#ifndef _WIN32
    EXPECT_EQ(error.debug(), "IoError { kind: not found, code: 2, message: \"failed to start `" +
                                 program + "`: No such file or directory\" }");
#else
    EXPECT_NE(error.message.find("`" + program + "`"), std::string::npos) << error.debug();
#endif
  }
}

TEST(Command, NulBytesRejected) {
  auto result = child("args").arg(std::string("a\0b", 3)).run();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, platform::ErrorKind::invalid_input);
  auto env = child("args").env(std::string("A=B"), "x").run();
  ASSERT_FALSE(env.ok());
  EXPECT_EQ(env.error().kind, platform::ErrorKind::invalid_input);
}

// Several runs at once from several threads each get their own output.
TEST(Command, ConcurrentRuns) {
  std::vector<std::thread> threads;
  std::vector<std::string> outputs(6);
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    threads.emplace_back([t, &outputs] {
      auto result = child("cat").stdin_bytes(std::string(200000 + t, static_cast<char>('a' + t))).run();
      if (result) outputs[t] = result.value().stdout_bytes;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    EXPECT_TRUE(outputs[t] == std::string(200000 + t, static_cast<char>('a' + t))) << t;
  }
}

// Whatever the sizes of the reads, the sink keeps the same first and last bytes, counts the
// same bytes between, and finds a marker that any read boundary splits.
TEST(OutputSink, SameTextAndMarkersForEveryReadSize) {
  const std::string text = "0123456789MARKER0123456789";
  const std::vector<std::string> markers = {"MARKER", "9MARK", "MARKEX", "0123456789MARKER0123456789!"};
  struct Case {
    std::size_t kept;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {8, "01234567\n[... 10 bytes left out ...]\n23456789"},
      {13, text},  // kept twice over: nothing left out, no line
      {0, "\n[... 26 bytes left out ...]\n"},
      {SIZE_MAX, text},
  };
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
      platform::detail::OutputSink sink(c.kept, markers);
      for (std::size_t at = 0; at < text.size(); at += piece) sink.append(std::string_view(text).substr(at, piece));
      const std::string where = "kept " + std::to_string(c.kept) + ", reads of " + std::to_string(piece);
      EXPECT_EQ(sink.left_out(), c.kept >= 13 ? 0u : text.size() - 2 * c.kept) << where;
      EXPECT_EQ(sink.take(), c.expected) << where;
      EXPECT_EQ(std::vector<bool>({sink.found(0), sink.found(1), sink.found(2), sink.found(3)}),
                std::vector<bool>({true, true, false, false}))
          << where;
    }
  }
}

// A long output keeps its first and last MiB by default, and a watched marker is found in the
// bytes left out. An unwatched marker has no answer; an empty one is refused.
TEST(Command, LongOutputKeptBoundedAndWatched) {
  constexpr std::size_t mib = 3;
  std::string whole(mib << 20, '\0');
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = pattern_byte(i);
  const std::string in_the_middle = whole.substr(whole.size() / 2, 64);
  Output out = run_ok(child("flood").arg(std::to_string(mib)).watch(in_the_middle).watch("absent"));
  const std::size_t kept = platform::default_output_kept;
  const std::string expected = whole.substr(0, kept) + "\n[... " + std::to_string(whole.size() - 2 * kept) +
                               " bytes left out ...]\n" + whole.substr(whole.size() - kept);
  EXPECT_TRUE(out.stdout_bytes == expected) << "stdout size " << out.stdout_bytes.size();
  EXPECT_TRUE(out.stderr_bytes == expected) << "stderr size " << out.stderr_bytes.size();
  EXPECT_EQ(out.stdout_left_out, whole.size() - 2 * kept);
  EXPECT_EQ(out.stderr_left_out, whole.size() - 2 * kept);
  EXPECT_TRUE(out.stdout_has(in_the_middle));
  EXPECT_TRUE(out.stderr_has(in_the_middle));
  EXPECT_FALSE(out.stdout_has("absent"));
  EXPECT_FALSE(out.stderr_has("absent"));
  EXPECT_THROW((void)out.stderr_has("never watched"), std::invalid_argument);

  auto empty = child("args").watch("").run();
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().debug(), "IoError { kind: invalid input, message: \"failed to start `" + child_path() +
                                       "`: a watched marker is empty\" }");
}

// The C runtime's quoting rules, as the Windows runner writes the command line.
TEST(WindowsQuoting, Table) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"with space", "\"with space\""},
      {"tab\there", "\"tab\there\""},
      {"back\\slash", "back\\slash"},
      {"trailing\\", "trailing\\"},
      {"trailing space\\", "\"trailing space\\\\\""},
      {"two\\\\ x", "\"two\\\\ x\""},
      {"quote\"inside", "\"quote\\\"inside\""},
      {"\\\"", "\"\\\\\\\"\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"C:/Program Files/Git/gsd-plan-phase 19", "\"C:/Program Files/Git/gsd-plan-phase 19\""},
  };
  for (const auto& c : cases) {
    std::string line;
    platform::detail::append_windows_arg(line, c.arg);
    EXPECT_EQ(line, c.quoted) << c.arg;
  }
}

}  // namespace
