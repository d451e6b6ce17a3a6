/*
 * Pins the wording and the layout of the command-line help. golden_help is the shared expectation:
 * the tests of the complete text and of the parse outcome compare with it, and the table test
 * borrows its closing sections, so a change of wording is made in that one string. The other tests
 * feed small inputs to wrap_help and option_block, which helps to tell a fault in breaking lines
 * from one in placing columns. The two widths belong together: help text starts after 24
 * characters and wraps at 54, so a wrapped line ends by column 78 unless a single word is longer.
 */
#include "runner/cli/help.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runner/cli/parse.hpp"
#include "clean_runner_env.hpp"

namespace runner {
namespace {

// The whole help for a program started as new_alarm_intake. The rows that the runner shares
// with its documentation are exactly as documented; ours (in-process, expected-failure, -Z and
// the two time options) and the closing sections are our wording.
const std::string golden_help =
    "Usage: new_alarm_intake [OPTIONS] [FILTERS...]\n"
    "\n"
    "Options:\n"
    "        --include-ignored \n"
    "                        Run ignored and not ignored tests\n"
    "        --ignored       Run only ignored tests\n"
    "        --force-run-in-process \n"
    "                        Forces tests to run inside the runner's own process\n"
    "                        when the build is one in which a test failure stops\n"
    "                        the whole process\n"
    "        --exclude-should-panic \n"
    "                        Excludes tests that are marked as expected to fail\n"
    "        --test          Run tests and not benchmarks\n"
    "        --bench         Run benchmarks instead of tests\n"
    "        --list          List all tests and benchmarks\n"
    "        --fail-fast     Don't start new tests after the first failure\n"
    "    -h, --help          Display this message\n"
    "        --logfile PATH  Write logs to the specified file (deprecated)\n"
    "        --no-capture    don't capture stdout/stderr of each task, allow\n"
    "                        printing directly\n"
    "        --test-threads n_threads\n"
    "                        Number of threads used for running tests in parallel\n"
    "        --skip FILTER   Skip tests whose names contain FILTER (this flag can\n"
    "                        be used multiple times)\n"
    "    -q, --quiet         Display one character per test instead of one line.\n"
    "                        Alias to --format=terse\n"
    "        --exact         Exactly match filters rather than by substring\n"
    "        --color auto|always|never\n"
    "                        Configure coloring of output:\n"
    "                        auto = colorize if stdout is a tty and tests are run\n"
    "                        on serially (default);\n"
    "                        always = always colorize output;\n"
    "                        never = never colorize output;\n"
    "        --format pretty|terse|json|junit\n"
    "                        Configure formatting of output:\n"
    "                        pretty = Print verbose output;\n"
    "                        terse = Display one character per test;\n"
    "                        json = Output a json document;\n"
    "                        junit = Output a JUnit document\n"
    "        --show-output   Show captured stdout of successful tests\n"
    "    -Z unstable-options Enable flags accepted only by development builds:\n"
    "                        unstable-options = Allow use of experimental features\n"
    "        --report-time   Show execution time of each test.\n"
    "                        Threshold values for colorized output can be\n"
    "                        configured via\n"
    "                        `INTAKE_TEST_TIME_UNIT`,\n"
    "                        `INTAKE_TEST_TIME_INTEGRATION` and\n"
    "                        `INTAKE_TEST_TIME_DOCTEST` environment variables.\n"
    "                        Expected format of environment variable is\n"
    "                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "                        Durations must be specified in milliseconds, e.g.\n"
    "                        `500,2000` means that the warn time\n"
    "                        is 0.5 seconds, and the critical time is 2 seconds.\n"
    "                        Not available for --format=terse\n"
    "        --ensure-time   Treat excess of the test execution time limit as\n"
    "                        error.\n"
    "                        Threshold values for this option can be configured via\n"
    "                        `INTAKE_TEST_TIME_UNIT`,\n"
    "                        `INTAKE_TEST_TIME_INTEGRATION` and\n"
    "                        `INTAKE_TEST_TIME_DOCTEST` environment variables.\n"
    "                        Expected format of environment variable is\n"
    "                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "                        `CRITICAL_TIME` here means the limit that should not\n"
    "                        be exceeded by test.\n"
    "        --shuffle       Run tests in random order\n"
    "        --shuffle-seed SEED\n"
    "                        Run tests in random order; seed the random number\n"
    "                        generator with SEED\n"
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag or by setting the INTAKE_TEST_NOCAPTURE environment variable to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    TestFn::of(test_fn)  - Declares a test: a TestEntry pairs the TestDescriptor\n"
    "                           that names the test with a static function that\n"
    "                           takes no arguments and returns runner::TestResult.\n"
    "    TestFn::of(bench_fn) - Declares a benchmark: the static function takes one\n"
    "                           argument, runner::Bencher&, the benchmark timer.\n"
    "    expected_failure     - ExpectedFailure{ExpectedFailure::Kind::any} in the\n"
    "                           TestDescriptor: the test passes only if the tested\n"
    "                           code fails. With {Kind::with_message, \"text\"} the\n"
    "                           failure message must also contain \"text\".\n"
    "    ignore = true        - In the TestDescriptor, with an optional\n"
    "                           ignore_message: the test is skipped in normal runs.\n"
    "                           Running with --ignored or --include-ignored will\n"
    "                           run it.\n";

// Swaps the program name by cutting a prefix of fixed length off golden_help, so "p" gives "Usage:
// p [OPTIONS]" and so on. The cut goes by length and does not compare the text; golden_help must
// keep beginning with exactly this usage string, trailing space included.
std::string with_program(const std::string& program) {
  const std::string usage = "Usage: new_alarm_intake ";
  return "Usage: " + program + " " + golden_help.substr(usage.size());
}

TEST(HelpText, WholeTextByteForByte) {
  EXPECT_EQ(help_text({"new_alarm_intake"}), golden_help);
  // An option unknown to the table leaves the text unchanged, since only the first element
  // supplies the name.
  EXPECT_EQ(help_text({"new_alarm_intake", "--whatever"}), golden_help);
  // With no arguments at all there is no program name to print, and three dots take its place.
  EXPECT_EQ(help_text({}), with_program("..."));
  // The path is printed as given: neither the backslashes nor the space lead to quoting or
  // shortening.
  EXPECT_EQ(help_text({"C:\\tools\\new alarm.exe"}), with_program("C:\\tools\\new alarm.exe"));
}

// Help wins over a fault that follows it: purple is not among the colors the help lists, yet the
// outcome is HelpRequested and not an error. The h is also found inside the cluster -hq.
TEST(HelpText, IsWhatTheParseHandsBack) {
  // Must be declared before the parse, so that it is alive while parse_command_line runs; it is
  // destroyed when the test ends.
  cli_test::CleanRunnerEnv clean;
  const ParseOutcome outcome = parse_command_line({"new_alarm_intake", "-hq", "--color=purple"});
  // ASSERT leaves the test here when another alternative is held; std::get below would otherwise
  // throw std::bad_variant_access.
  ASSERT_TRUE(std::holds_alternative<HelpRequested>(outcome));
  EXPECT_EQ(std::get<HelpRequested>(outcome).text, golden_help);
}

using Lines = std::vector<std::string>;

// A line is filled until the next word, with its separating space, would pass 54 characters; words
// move down whole and are not split.
TEST(HelpWrap, PacksWordsGreedilyIntoFiftyFourCharacters) {
  const std::string ten = "abcdefghi";  // 9 letters; with its space 10 characters
  // 5 words of 9 plus 4 spaces = 49; a sixth word of 4 makes exactly 54.
  const std::string exactly_54 = ten + " " + ten + " " + ten + " " + ten + " " + ten + " wxyz";
  // Checks the sample itself, because the next two expectations probe the limit only if it is
  // exactly 54 long.
  ASSERT_EQ(exactly_54.size(), 54u);
  EXPECT_EQ(wrap_help(exactly_54), Lines{exactly_54});
  // One more letter makes 55, so the last word moves down. The parentheses around Lines{...} are
  // needed because the preprocessor would split the macro arguments at a comma inside bare braces.
  EXPECT_EQ(wrap_help(exactly_54 + "z"), (Lines{ten + " " + ten + " " + ten + " " + ten + " " + ten, "wxyzz"}));
  // A word that fits nowhere stands alone; the next word starts a new line after it.
  const std::string long_word(60, 'w');
  // The 60 letters exceed the limit but stay in one piece; b and c then share a line as usual.
  EXPECT_EQ(wrap_help("a " + long_word + " b c"), (Lines{"a", long_word, "b c"}));
  // No empty line is put out before an oversized first word.
  EXPECT_EQ(wrap_help(long_word), Lines{long_word});
  const std::string word_54(54, 'x');
  // 54 letters fit a line by themselves, but with "a " in front they need 56.
  EXPECT_EQ(wrap_help("a " + word_54), (Lines{"a", word_54}));
}

TEST(HelpWrap, LinesStayApartAndEmptyOnesVanish) {
  // Runs of spaces and tabs shrink to one space between words and are dropped at either end of a
  // line.
  EXPECT_EQ(wrap_help("  one   two\t three \n\n \t \nfour\n"), (Lines{"one two three", "four"}));
  // Input made of blanks alone gives an empty list, not a list holding an empty string.
  EXPECT_EQ(wrap_help(" \n\n "), Lines{});
  // Both letters would fit on one line, so the split comes from the newline alone.
  EXPECT_EQ(wrap_help("a\nb"), (Lines{"a", "b"}));
  // Width counts characters, so an accented word does not wrap early.
  const std::string accented = "\xc3\xa9" + std::string(51, 'e');  // 52 characters, 53 bytes
  // 2 + 52 characters make 54 and fit, although they take 55 bytes; counting bytes would break the
  // line here.
  EXPECT_EQ(wrap_help("a " + accented), Lines{"a " + accented});
  // 3 + 52 characters make 55, one too many, so the limit still holds for accented text.
  EXPECT_EQ(wrap_help("ab " + accented), (Lines{"ab", accented}));
}

// With true as the second argument, a row that has just a long name starts its dashes after 8
// spaces. The finished block carries no newline at its end.
TEST(HelpBlock, HelpTextStartsInColumnTwentyFive) {
  // 23 characters before the text: one space fills the column.
  EXPECT_EQ(option_block({"Z", "", "unstable-options", "Allow it", true, false}, true),
            "    -Z unstable-options Allow it");
  // Exactly 24 characters are too many: the text moves to the next line.
  EXPECT_EQ(option_block({"", "abcdefghijklm", "", "Help", false, false}, true),
            "        --abcdefghijklm \n                        Help");
  // With 12 letters, the 8 spaces, 2 dashes, the name and the space after it come to 23, so one
  // more space reaches the text column.
  EXPECT_EQ(option_block({"", "abcdefghijkl", "", "Help", false, false}, true),
            "        --abcdefghijkl  Help");
  // The hint is shown for value options only.
  EXPECT_EQ(option_block({"", "name", "N", "Help", true, false}, true), "        --name N        Help");
  // The fifth field is false here, so the hint N is left out and padding takes its room.
  EXPECT_EQ(option_block({"", "name", "N", "Help", false, false}, true), "        --name          Help");
  // The blank line inside the help vanishes, and the second line is indented by 24 spaces to stand
  // under the first.
  EXPECT_EQ(option_block({"x", "", "", "One\n\nTwo", false, false}, true),
            "    -x                  One\n                        Two");
}

// The indent depends on the whole table: one row with a short name also shifts a row that has
// none.
TEST(HelpBlock, TableWithoutShortNamesGetsNoPadding) {
  // The first of the three newlines ends the last option row, so the expected rows below stop
  // without one. If the phrase were not found, substr would throw std::out_of_range.
  const std::string explanation = golden_help.substr(golden_help.find("\n\n\nThe FILTER string"));
  const std::vector<OptionSpec> rows = {{"", "alpha", "", "First", false, false},
                                        {"", "beta", "B", "Second", true, false}};
  // The dashes start after 4 spaces: "--alpha" ends at character 11, and 13 spaces lead to the
  // text column.
  EXPECT_EQ(render_help({"p"}, rows),
            "Usage: p [OPTIONS] [FILTERS...]\n\nOptions:\n"
            "    --alpha             First\n"
            "    --beta B            Second" +
                explanation);
  const std::vector<OptionSpec> with_short = {rows[0], {"b", "beta", "B", "Second", true, false}};
  // alpha now starts after 8 spaces, the margin of 4 plus the width of "-b, ", while the help text
  // keeps its column.
  EXPECT_EQ(render_help({"p"}, with_short),
            "Usage: p [OPTIONS] [FILTERS...]\n\nOptions:\n"
            "        --alpha         First\n"
            "    -b, --beta B        Second" +
                explanation);
}

}  // namespace
}  // namespace runner
