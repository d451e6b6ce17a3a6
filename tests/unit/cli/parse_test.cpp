// The command line without environment settings: every case runs with the runner's
// variables unset, so unstable options are never allowed here.

#include "runner/cli/parse.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "outcome_text.hpp"
#include "runner/cli/help.hpp"
#include "clean_runner_env.hpp"

namespace runner {
namespace {

using Args = std::vector<std::string>;
using cli_test::describe;

// Puts the program's name in front, because parse_command_line is given the whole list with that
// name at index 0. Taking the list by value leaves the row it came from unchanged.
Args command(Args rest) {
  rest.insert(rest.begin(), "new_alarm_intake");
  return rest;
}

// Starts from a default RunOptions and lets edit change only the fields a row is about, so a stray
// change to another field also fails the row. An empty std::function tests false and is not
// called, which leaves the plain defaults.
ParseOutcome record(const std::function<void(RunOptions&)>& edit = {}, bool logfile_warning = false) {
  RunOptions o;
  if (edit) edit(o);
  return Parsed{o, logfile_warning};
}
ParseOutcome error(std::string message) { return ParseError{std::move(message)}; }
// The expected text comes from help_text with the same full list the parser gets, so these rows
// check that help was chosen for those arguments, not how it is worded.
ParseOutcome help(const Args& rest) { return HelpRequested{help_text(command(rest))}; }

struct Case {
  Args rest;  // the arguments after the program's name
  ParseOutcome expected;
};

class CommandLine : public ::testing::Test {
 protected:
  // Both comparisons are EXPECT checks, so a failing row is reported and the rows after it still
  // run.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Brackets make an empty argument visible in the message: the row {"-", ""} is shown as [-]
      // [].
      std::string shown;
      for (const std::string& a : c.rest) shown += " [" + a + "]";
      const ParseOutcome actual = parse_command_line(command(c.rest));
      // Comparing the descriptions first gives a mismatch a readable message.
      EXPECT_EQ(describe(actual), describe(c.expected)) << "arguments:" << shown;
      // Compares the outcomes themselves, so a difference that the descriptions might not show
      // still fails the row.
      EXPECT_TRUE(actual == c.expected) << "arguments:" << shown;
    }
  }
  // GoogleTest builds a fresh fixture for each test, so the variables are unset before a body
  // starts and restored when the fixture is destroyed, also after a failed check.
  cli_test::CleanRunnerEnv env_;
};

// Filters may stand before, between or after options, and keep their order. The first "--" ends
// option parsing and is dropped: "a --list b -- c -q --exact" turns list on, leaves exact off and
// yields five filters. A second "--", a lone "-" and an empty argument are filters too.
TEST_F(CommandLine, RecordsWithDefaultsAndSwitches) {
  // Some rows pin how options combine: --bench alone switches tests off, while --bench with --test
  // runs both. An explicit --format pretty overrides -q, giving the defaults again. --skip adds to
  // its list each time, and --logfile raises the warning flag even with an empty value. The
  // largest thread count accepted is 18446744073709551615, the top of an unsigned 64-bit number.
  check({
      {{}, record()},
      {{"stdin", "--exact"}, record([](RunOptions& o) { o.filters = {"stdin"}; o.exact = true; })},
      {{"--exact", "stdin"}, record([](RunOptions& o) { o.filters = {"stdin"}; o.exact = true; })},
      {{"a", "--list", "b", "--", "c", "-q", "--exact"},
       record([](RunOptions& o) { o.filters = {"a", "b", "c", "-q", "--exact"}; o.list = true; })},
      {{"--", "--exact"}, record([](RunOptions& o) { o.filters = {"--exact"}; })},
      {{"--", "--"}, record([](RunOptions& o) { o.filters = {"--"}; })},
      {{"-", ""}, record([](RunOptions& o) { o.filters = {"-", ""}; })},
      {{"--skip", "a", "--skip=b", "--skip", "--exact"},
       record([](RunOptions& o) { o.skip = {"a", "b", "--exact"}; })},
      {{"--ignored"}, record([](RunOptions& o) { o.ignored_mode = IgnoredMode::only; })},
      {{"--include-ignored"}, record([](RunOptions& o) { o.ignored_mode = IgnoredMode::include; })},
      {{"--bench"}, record([](RunOptions& o) { o.run_benchmarks = true; o.run_tests = false; })},
      {{"--bench", "--test"}, record([](RunOptions& o) { o.run_benchmarks = true; })},
      {{"--test"}, record()},
      {{"--logfile", "out.txt"}, record([](RunOptions& o) { o.logfile = "out.txt"; }, true)},
      {{"--logfile="}, record([](RunOptions& o) { o.logfile = ""; }, true)},
      {{"--no-capture"}, record([](RunOptions& o) { o.no_capture = true; })},
      {{"--nocapture"}, record([](RunOptions& o) { o.no_capture = true; })},
      {{"--no-capture", "--nocapture"}, record([](RunOptions& o) { o.no_capture = true; })},
      {{"--test-threads", "+4"}, record([](RunOptions& o) { o.test_threads = 4; })},
      {{"--test-threads=1"}, record([](RunOptions& o) { o.test_threads = 1; })},
      {{"--test-threads", "18446744073709551615"},
       record([](RunOptions& o) { o.test_threads = 18446744073709551615u; })},
      {{"--color", "auto"}, record()},
      {{"--color=always"}, record([](RunOptions& o) { o.color = ColorChoice::always; })},
      {{"--color", "never"}, record([](RunOptions& o) { o.color = ColorChoice::never; })},
      {{"-q"}, record([](RunOptions& o) { o.format = ReportFormat::terse; })},
      {{"--quiet"}, record([](RunOptions& o) { o.format = ReportFormat::terse; })},
      {{"--q"}, record([](RunOptions& o) { o.format = ReportFormat::terse; })},
      {{"-q", "--format", "pretty"}, record()},
      {{"--format=terse"}, record([](RunOptions& o) { o.format = ReportFormat::terse; })},
      {{"--show-output", "--list"}, record([](RunOptions& o) { o.show_output = true; o.list = true; })},
  });
}

// Help is decided after the arguments are split but before values are converted. "--help
// --color=purple" therefore gives help, although purple would be refused later, and a closed
// unstable option or a zero thread count does not get in the way either. An unknown or repeated
// option is found during the split and still beats help.
TEST_F(CommandLine, HelpWinsOverEveryConversionStep) {
  check({
      {{"-h"}, help({"-h"})},
      {{"--h"}, help({"--h"})},
      {{"--help"}, help({"--help"})},
      {{"-hq"}, help({"-hq"})},
      {{"--help", "--color=purple"}, help({"--help", "--color=purple"})},
      {{"--fail-fast", "--format", "json", "-h", "--test-threads", "0"},
       help({"--fail-fast", "--format", "json", "-h", "--test-threads", "0"})},
      // Splitting faults still come first.
      {{"--help", "--colour"}, error("Unrecognized option: 'colour'")},
      {{"-h", "--help"}, error("Option 'help' given more than once")},
  });
  // An empty list (not even the program's name) is a plain run.
  const ParseOutcome bare = parse_command_line({});
  // Index 0 does not exist here, so the parser must cope without the program's name.
  EXPECT_TRUE(bare == record()) << describe(bare);
}

// Covers faults found before values are looked at. In a short cluster each character is an option
// until one takes a value: "-h=x" reads h and then stumbles on '=', while "-qZ" leaves Z without a
// value. A long name runs up to the first '=', so "--=x" has an empty name, and names must match
// in full and in case.
TEST_F(CommandLine, SplittingFaults) {
  // Repeats are looked for only once the whole list has been scanned, so "--exact --exact -y"
  // reports y. A short and a long spelling of one option count together, under the long name.
  // --nocapture and --no-capture are counted apart: one of each is accepted, two of the same are
  // not.
  check({
      {{"--color"}, error("Argument to option 'color' missing")},
      {{"--exact", "--skip"}, error("Argument to option 'skip' missing")},
      {{"-Z"}, error("Argument to option 'Z' missing")},
      {{"-qZ"}, error("Argument to option 'Z' missing")},
      {{"--Z"}, error("Argument to option 'Z' missing")},
      {{"--exact=1"}, error("Option 'exact' does not take an argument")},
      {{"--exact="}, error("Option 'exact' does not take an argument")},
      {{"--q=1"}, error("Option 'q' does not take an argument")},
      {{"-x"}, error("Unrecognized option: 'x'")},
      {{"-qx"}, error("Unrecognized option: 'x'")},
      {{"-h=x"}, error("Unrecognized option: '='")},
      {{"--x"}, error("Unrecognized option: 'x'")},
      {{"--EXACT"}, error("Unrecognized option: 'EXACT'")},
      {{"--exac"}, error("Unrecognized option: 'exac'")},
      {{"--colour=never"}, error("Unrecognized option: 'colour'")},
      {{"--=x"}, error("Unrecognized option: ''")},
      {{"---exact"}, error("Unrecognized option: '-exact'")},
      {{"-\xc3\xa9"}, error("Unrecognized option: '\xc3\xa9'")},
      {{"--\xc3\xa9"}, error("Unrecognized option: '\xc3\xa9'")},
      // A cut-off sequence is reported as it stands, never read past the argument's end.
      {{"-q\xc3"}, error("Unrecognized option: '\xc3'")},
      {{"--exact", "--exact"}, error("Option 'exact' given more than once")},
      {{"-q", "-q"}, error("Option 'quiet' given more than once")},
      {{"-q", "--quiet"}, error("Option 'quiet' given more than once")},
      {{"-qq"}, error("Option 'quiet' given more than once")},
      {{"--color", "auto", "--color=auto"}, error("Option 'color' given more than once")},
      {{"-Z", "a", "-Z", "b"}, error("Option 'Z' given more than once")},
      {{"--nocapture", "--nocapture"}, error("Option 'nocapture' given more than once")},
      // The first fault from the left ends the split...
      {{"-x", "--color"}, error("Unrecognized option: 'x'")},
      {{"--exact=1", "-y"}, error("Option 'exact' does not take an argument")},
      {{"--exact", "--exact", "-y"}, error("Unrecognized option: 'y'")},
      // ...and repeats are examined in table order, the hidden row last.
      {{"--exact", "--exact", "--list", "--list"}, error("Option 'list' given more than once")},
      {{"--nocapture", "--nocapture", "--exact", "--exact"}, error("Option 'exact' given more than once")},
  });
}

// An option that needs a value takes the next argument unseen, even "--" or another option's name.
// With '=' the value is all that follows the first one, so "--color=never=1" yields "never=1", and
// "--color=" yields an empty value, which counts as present but is not a valid choice.
TEST_F(CommandLine, ValuesAreTakenWhateverTheyLookLike) {
  check({
      {{"--color", "--exact"}, error("argument for --color must be auto, always, or never (was --exact)")},
      {{"--color", "--"}, error("argument for --color must be auto, always, or never (was --)")},
      {{"--color="}, error("argument for --color must be auto, always, or never (was )")},
      {{"--color=never=1"}, error("argument for --color must be auto, always, or never (was never=1)")},
      {{"--color", "Never"}, error("argument for --color must be auto, always, or never (was Never)")},
      {{"--format", "xml"}, error("argument for --format must be pretty, terse, json or junit (was xml)")},
      {{"--format", ""}, error("argument for --format must be pretty, terse, json or junit (was )")},
      {{"--skip", "-q"}, record([](RunOptions& o) { o.skip = {"-q"}; })},
      // "-Zx" gives -Z the value "x"; the gate is closed, so that is what reports.
      {{"-qZx"}, error("the option `Z` is only accepted on a development build")},
  });
}

// The number is parsed first and compared with zero afterwards, so "+0" and "00" get the zero
// message while "-1" fails on its sign. 18446744073709551616 is one more than 64 bits can hold.
// The last row joins two switches that are each accepted alone.
TEST_F(CommandLine, ConversionFaults) {
  check({
      {{"--test-threads", "0"}, error("argument for --test-threads must not be 0")},
      {{"--test-threads", "+0"}, error("argument for --test-threads must not be 0")},
      {{"--test-threads", "00"}, error("argument for --test-threads must not be 0")},
      {{"--test-threads=-1"},
       error("argument for --test-threads must be a number > 0 (error: invalid digit found in string)")},
      {{"--test-threads="},
       error("argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)")},
      {{"--test-threads", "18446744073709551616"},
       error("argument for --test-threads must be a number > 0 (error: number too large to fit in target type)")},
      {{"--ignored", "--include-ignored"},
       error("the options --include-ignored and --ignored are mutually exclusive")},
  });
}

// The message depends on what was given: a "flag" takes no value, --shuffle-seed is an "option",
// and json or junit is a "format". -Z is refused whatever its value, so "-Zfoo" reads the same as
// "-Z unstable-options", and its refusal comes before that of a json format beside it.
TEST_F(CommandLine, UnstableOptionsAreRefusedWithoutTheSwitch) {
  check({
      {{"--force-run-in-process"},
       error("The \"force-run-in-process\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--exclude-should-panic"},
       error("The \"exclude-should-panic\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--fail-fast"}, error("The \"fail-fast\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--report-time"},
       error("The \"report-time\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--ensure-time"},
       error("The \"ensure-time\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--shuffle"}, error("The \"shuffle\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--shuffle-seed", "1"},
       error("The \"shuffle-seed\" option is only accepted on a development build with -Z unstable-options")},
      {{"--format", "json"}, error("The \"json\" format is only accepted on a development build with -Z unstable-options")},
      {{"-q", "--format", "json"},
       error("The \"json\" format is only accepted on a development build with -Z unstable-options")},
      {{"--format=junit"},
       error("The \"junit\" format is only accepted on a development build with -Z unstable-options")},
      // The gate is closed while the override variable is unset: -Z itself is refused.
      {{"-Z", "unstable-options"}, error("the option `Z` is only accepted on a development build")},
      {{"--format", "json", "-Z", "unstable-options"}, error("the option `Z` is only accepted on a development build")},
      {{"-Zfoo"}, error("the option `Z` is only accepted on a development build")},
  });
}

// The order of the conversion steps picks the message, not the order of the arguments:
// "--ensure-time --report-time" names report-time. The rows place -Z ahead of --fail-fast,
// --shuffle-seed ahead of the clash of the two ignored switches, and then thread count, colour and
// format in that order. A changed step order shows up here even if each single fault is still
// found.
TEST_F(CommandLine, SeveralFaultsReportTheEarliestStep) {
  check({
      {{"--test-threads", "0", "--color", "purple"}, error("argument for --test-threads must not be 0")},
      {{"--color", "purple", "--format", "xml"},
       error("argument for --color must be auto, always, or never (was purple)")},
      {{"--format", "xml", "--ignored", "--include-ignored"},
       error("the options --include-ignored and --ignored are mutually exclusive")},
      {{"--ignored", "--include-ignored", "--test-threads", "0"},
       error("the options --include-ignored and --ignored are mutually exclusive")},
      {{"--shuffle-seed", "x", "--shuffle", "--fail-fast", "--exclude-should-panic"},
       error("The \"exclude-should-panic\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--ensure-time", "--report-time"},
       error("The \"report-time\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--shuffle-seed", "1", "--shuffle"},
       error("The \"shuffle\" flag is only accepted on a development build with -Z unstable-options")},
      {{"--ignored", "--include-ignored", "--shuffle-seed", "1"},
       error("The \"shuffle-seed\" option is only accepted on a development build with -Z unstable-options")},
      {{"--color", "x", "--format", "json"}, error("argument for --color must be auto, always, or never (was x)")},
      {{"--fail-fast", "-Z", "nonsense"}, error("the option `Z` is only accepted on a development build")},
  });
}

}  // namespace
}  // namespace runner
