// The terminal layer against the machine: its real descriptions in both layouts, FIFOs and
// devices where a description should be, and the terminal that opening gives for standard
// output on a file and on a pseudo-terminal (every real description is compared with tput in
// machine_descriptions_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiled_file.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"
#include "runner/entry/reporters.hpp"
#include "runner/term/console_terminal.hpp"
#include "runner/term/described_terminal.hpp"
#include "term_env.hpp"
#include "term_scratch.hpp"

namespace runner {
namespace {

TEST(RealDescriptions, BothLayoutsOccur) {
  term_test::TermEnv env;
  // A search that finds nothing gives an empty path here, so the read fails and the assertions
  // below end the test before value() is used.
  auto narrow = read_description_file(find_description("xterm", read_terminal_environment()).value_or(""));
  auto wide = read_description_file(find_description("xterm-256color", read_terminal_environment()).value_or(""));
  ASSERT_TRUE(narrow);
  ASSERT_TRUE(wide);
  EXPECT_EQ(narrow.value().numbers.at("colors"), 8u);
  EXPECT_EQ(wide.value().numbers.at("colors"), 256u);
  auto direct = read_description_file(find_description("xterm-direct", read_terminal_environment()).value_or(""));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct.value().numbers.at("colors"), 16777216u);  // needs the 32-bit numbers
}

using Scratch = term_test::TermScratch;

using NotAFile = Scratch;

TEST_F(NotAFile, AFifoOrDeviceIsFoundButNeverReadAndOpeningFallsThrough) {
  // The search looks for "xt" under its first character, so the FIFO has to sit in "ti/x" to be
  // found.
  ASSERT_FALSE(platform::create_dir_all(path("ti/x")));
  ASSERT_EQ(::mkfifo(path("ti/x/xt").c_str(), 0600), 0) << std::strerror(errno);
  test_support::set_env("TERMINFO", path("ti"));
  // This directory is not created. Setting TERMINFO_DIRS replaces the default directories, so the
  // FIFO under TERMINFO is the one "xt" there is to find.
  test_support::set_env("TERMINFO_DIRS", path("empty"));
  ASSERT_EQ(find_description("xt", read_terminal_environment()), path("ti/x/xt"));

  auto fifo = read_description_file(path("ti/x/xt"));  // must not wait for a writer
  EXPECT_FALSE(fifo);
  auto zero = read_description_file("/dev/zero");  // must not read forever
  EXPECT_FALSE(zero);

  // The description is found but cannot be read, so opening goes on to the next choice: the
  // console terminal without mintty, the built-in description with it.
  test_support::set_env("TERM", "xt");
  auto plain = open_output_terminal(read_terminal_environment());
  EXPECT_NE(dynamic_cast<AnsiConsoleTerminal*>(plain.get()), nullptr);
  test_support::set_env("MSYSCON", "mintty.exe");
  auto mintty = open_output_terminal(read_terminal_environment());
  auto* described = dynamic_cast<DescribedTerminal*>(mintty.get());
  ASSERT_NE(described, nullptr);
  // The single name "cygwin" marks the built-in description, so this also shows that nothing came
  // from the FIFO.
  EXPECT_EQ(described->description().names, std::vector<std::string>{"cygwin"});
}

// Points standard output at another descriptor for one test.
class StdoutRedirect {
 public:
  // The original descriptor 1 is kept as a duplicate before dup2 replaces it. The flush comes
  // first so that text already buffered in stdio goes to the old output and not into the test's
  // file. The caller still owns fd and closes it.
  explicit StdoutRedirect(int fd) : saved_(::dup(1)) {
    std::fflush(stdout);
    ::dup2(fd, 1);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;
  // The flush runs while descriptor 1 is still redirected, so text buffered during the test
  // reaches the redirect target. After that the original output is put back.
  ~StdoutRedirect() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  // Duplicate of the original descriptor 1, owned by this object until its destructor closes it.
  int saved_;
};

// A file that cannot be opened gives the same empty string as an empty file. The loop ends at end
// of file or on a read error.
std::string read_all(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  char buf[512];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  if (fd >= 0) ::close(fd);
  return bytes;
}

using OpenOutputTerminal = Scratch;

// What the opened terminal writes to standard output (a file) for: green, "ok", reset.
std::string colored_ok(const std::string& file) {
  // The callers use one output path again and again, so O_TRUNC clears what the previous call
  // wrote.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  {
    // Declared before the terminal, so the terminal is destroyed while output still goes to the
    // file. The scope ends before the file is read back.
    StdoutRedirect redirect(fd);
    auto t = open_output_terminal(read_terminal_environment());
    // True here does not mean that bytes were written: a terminal without colours passes too. For
    // write and flush it is the other way round, as they return an error if there is one, so false
    // is success.
    EXPECT_TRUE(t->set_foreground(2));
    EXPECT_FALSE(t->write("ok"));
    EXPECT_TRUE(t->reset());
    EXPECT_FALSE(t->flush());
  }
  ::close(fd);
  return read_all(file);
}

TEST_F(OpenOutputTerminal, FollowsTermThenMintyThenConsole) {
  const std::string out = path("out");
  struct Row {
    const char* what;
    // Unset and empty are different cases: under mintty an unset TERM gives plain text, while an
    // empty one takes the built-in description.
    std::optional<std::string> term;
    bool mintty;
    std::string expected;
    // Directory under the test's root that TERMINFO names.
    std::string terminfo = "ti";
  };
  // The bytes show which terminal was opened. Plain "ok" is the console writing no codes to a
  // file, "\x1b(B\x1b[m" is the reset of the system's xterm, "\x1b[0m" that of the built-in
  // description, and "<2>ok<reset>" comes from the file made below.
  const std::vector<Row> rows = {
      {"TERM unset", std::nullopt, false, "ok"},
      {"TERM unset under mintty", std::nullopt, true, "ok"},
      {"real xterm", "xterm", false, "\x1b[32mok\x1b(B\x1b[m"},
      {"real xterm under mintty", "xterm", true, "\x1b[32mok\x1b(B\x1b[m"},
      {"unknown", "no-such-terminal", false, "ok"},
      {"unknown under mintty", "no-such-terminal", true, "\x1b[32mok\x1b[0m"},
      {"empty under mintty", "", true, "\x1b[32mok\x1b[0m"},
      {"malformed", "bad", false, "ok"},
      {"malformed under mintty", "bad", true, "\x1b[32mok\x1b[0m"},
      {"TERMINFO not text", "xt", false, "<2>ok<reset>", "ti\xff"},
  };
  ASSERT_FALSE(platform::create_dir_all(path("ti/b")));
  runner::testing::CompiledFile bad;
  // A magic number the reader refuses, so "bad" is found but fails to read and then behaves like
  // an unknown terminal.
  bad.magic = 0433;
  ASSERT_FALSE(platform::write_file(path("ti/b/bad"), bad.bytes()));
  // A directory whose name is not UTF-8: TERMINFO names it all the same.
  runner::testing::CompiledFile xt;
  // Number 13 is the colour count and strings 39, 359 and 360 are sgr0, setaf and setab. Colours
  // count only when setaf and setab are both present, so setab is there but empty. Colour 2
  // through "<%p1%d>" gives "<2>".
  xt.number_at(13, 8).string_at(39, "<reset>").string_at(359, "<%p1%d>").string_at(360, "");
  ASSERT_FALSE(platform::create_dir_all(path("ti\xff/x")));
  ASSERT_FALSE(platform::write_file(path("ti\xff/x/xt"), xt.bytes()));
  // Each row sets or unsets all three variables, so nothing carries over from the row before.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test_support::set_env("TERMINFO", path(row.terminfo));
    if (row.term) test_support::set_env("TERM", *row.term);
    else test_support::unset_env("TERM");
    if (row.mintty) test_support::set_env("MSYSCON", "mintty.exe");
    else test_support::unset_env("MSYSCON");
    EXPECT_EQ(colored_ok(out), row.expected);
  }

  // TERM that is not text counts as unset, so mintty's description is not taken either.
  test_support::set_env_not_text("TERM");
  test_support::set_env("MSYSCON", "mintty.exe");
  EXPECT_EQ(colored_ok(out), "ok");
  // The value has to be "mintty.exe": without the suffix the same unknown TERM gets plain text,
  // not the built-in description.
  test_support::set_env("MSYSCON", "mintty");
  test_support::set_env("TERM", "no-such-terminal");
  EXPECT_EQ(colored_ok(out), "ok");
}

TEST_F(OpenOutputTerminal, TerminfoDirsColonSearchesOnlyUsrShareTerminfo) {
  // Both empty entries around the colon stand for /usr/share/terminfo, and the default directories
  // are dropped.
  test_support::set_env("TERMINFO_DIRS", ":");
  test_support::set_env("TERM", "xterm-16color");  // under /usr/share/terminfo
  EXPECT_NE(dynamic_cast<DescribedTerminal*>(open_output_terminal(read_terminal_environment()).get()), nullptr);
  test_support::set_env("TERM", "xterm");  // only under /lib/terminfo
  EXPECT_NE(dynamic_cast<AnsiConsoleTerminal*>(open_output_terminal(read_terminal_environment()).get()), nullptr);
}

TEST_F(OpenOutputTerminal, OnAPseudoTerminalTheConsoleStandInWritesSgrAndColorIsWanted) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here: " << std::strerror(errno);
  // The slave side can be opened only after grantpt and unlockpt.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // With output processing on, the "\n" would arrive as "\r\n" and the comparison at the end would
  // fail.
  termios raw{};  // no output processing: the bytes arrive as written
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  {
    StdoutRedirect redirect(slave);
    // The second argument turns the automatic choice off even on a terminal.
    EXPECT_TRUE(color_wanted(ColorChoice::auto_, false));
    EXPECT_FALSE(color_wanted(ColorChoice::auto_, true));
    auto t = open_output_terminal(read_terminal_environment());  // TERM unset
    ASSERT_NE(dynamic_cast<AnsiConsoleTerminal*>(t.get()), nullptr);
    // Colours 8 to 15 use the bright codes from 90 up, so 10 becomes 90 + 2 = 92.
    EXPECT_TRUE(t->set_foreground(10));
    EXPECT_FALSE(t->write("ok\n"));
    EXPECT_TRUE(t->reset());
  }
  ::close(slave);
  std::string bytes;
  char buf[256];
  // One read may return just part of the output, so the loop goes on until 12 bytes are in: 5 for
  // the colour, 3 for "ok\n" and 4 for the reset. Stopping there avoids waiting for more.
  for (ssize_t n; bytes.size() < 12 && (n = ::read(master, buf, sizeof buf)) > 0;) {
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(master);
  EXPECT_EQ(bytes, "\x1b[92mok\n\x1b[0m");
}

TEST_F(OpenOutputTerminal, ColorDecisionOnAFile) {
  const int fd = ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  {
    StdoutRedirect redirect(fd);
    // On a file the automatic choice is no colour. An explicit choice wins over both the kind of
    // output and the second argument.
    EXPECT_FALSE(color_wanted(ColorChoice::auto_, false));
    EXPECT_TRUE(color_wanted(ColorChoice::always, true));
    EXPECT_FALSE(color_wanted(ColorChoice::never, false));
  }
  ::close(fd);
}

}  // namespace
}  // namespace runner
