/*
 * Holds the option rows as constant data and checks rows for malformed names. The same rows serve
 * two readers: option_table gives the full list, help_option_table the list without its last row.
 * Rows are found by position, with Opt as the index, so the order of the table is part of its
 * meaning. validate_option_table takes its rows as an argument and does not run by itself; a
 * caller has to invoke it before relying on the names.
 */
#include "runner/cli/option_table.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace runner {
namespace {

// The views are stored, not the characters, so the arguments must outlive the row; the table
// passes string literals, which last for the whole program.
constexpr OptionSpec flag(std::string_view short_name, std::string_view long_name, std::string_view help) {
  return OptionSpec{short_name, long_name, {}, help, false, false};
}

// Leaves the short name empty; an option with both a short name and a value, such as -Z, is
// written out as an OptionSpec instead.
constexpr OptionSpec value(std::string_view long_name, std::string_view hint, std::string_view help,
                           bool repeatable = false) {
  return OptionSpec{{}, long_name, hint, help, true, repeatable};
}

// The help texts of --report-time and --ensure-time share the lines naming the time variables; kept as whole
// literals so the table stays constant data.
constexpr std::string_view report_time_help =
    "Show execution time of each test.\n"
    "\n"
    "Threshold values for colorized output can be configured via\n"
    "`INTAKE_TEST_TIME_UNIT`, `INTAKE_TEST_TIME_INTEGRATION` and\n"
    "`INTAKE_TEST_TIME_DOCTEST` environment variables.\n"
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
    "is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "Not available for --format=terse";

// The blank lines part paragraphs only in this source: wrap_help drops them and refills the other
// lines to the help width.
constexpr std::string_view ensure_time_help =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "Threshold values for this option can be configured via\n"
    "`INTAKE_TEST_TIME_UNIT`, `INTAKE_TEST_TIME_INTEGRATION` and\n"
    "`INTAKE_TEST_TIME_DOCTEST` environment variables.\n"
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "`CRITICAL_TIME` here means the limit that should not be exceeded by test.";

// Row order must match Opt, since a row is looked up by its enumerator's number. Surplus rows do
// not compile, while missing ones would leave nameless rows at the end. Runs of spaces that align
// the "=" signs shrink to one in the help, and the line break that ends the color text is trimmed.
constexpr std::array<OptionSpec, option_count> table{{
    flag("", "include-ignored", "Run ignored and not ignored tests"),
    flag("", "ignored", "Run only ignored tests"),
    flag("", "force-run-in-process",
         "Forces tests to run inside the runner's own process when the build is one in which a "
         "test failure stops the whole process"),
    flag("", "exclude-should-panic", "Excludes tests that are marked as expected to fail"),
    flag("", "test", "Run tests and not benchmarks"),
    flag("", "bench", "Run benchmarks instead of tests"),
    flag("", "list", "List all tests and benchmarks"),
    flag("", "fail-fast", "Don't start new tests after the first failure"),
    flag("h", "help", "Display this message"),
    value("logfile", "PATH", "Write logs to the specified file (deprecated)"),
    flag("", "no-capture", "don't capture stdout/stderr of each task, allow printing directly"),
    value("test-threads", "n_threads", "Number of threads used for running tests in parallel"),
    value("skip", "FILTER", "Skip tests whose names contain FILTER (this flag can be used multiple times)", true),
    flag("q", "quiet", "Display one character per test instead of one line. Alias to --format=terse"),
    flag("", "exact", "Exactly match filters rather than by substring"),
    value("color", "auto|always|never",
          "Configure coloring of output:\n"
          "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
          "always = always colorize output;\n"
          "never  = never colorize output;\n"),
    value("format", "pretty|terse|json|junit",
          "Configure formatting of output:\n"
          "pretty = Print verbose output;\n"
          "terse  = Display one character per test;\n"
          "json   = Output a json document;\n"
          "junit  = Output a JUnit document"),
    flag("", "show-output", "Show captured stdout of successful tests"),
    OptionSpec{"Z", "", "unstable-options",
               "Enable flags accepted only by development builds:\n"
               "unstable-options = Allow use of experimental features",
               true, false},
    flag("", "report-time", report_time_help),
    flag("", "ensure-time", ensure_time_help),
    flag("", "shuffle", "Run tests in random order"),
    value("shuffle-seed", "SEED", "Run tests in random order; seed the random number generator with SEED"),
    flag("", "nocapture", "Deprecated, use `--no-capture`"),
}};

// These pin three positions at compile time: an enumerator added ahead of -Z without its row
// shifts Opt::unstable and stops the build. Two rows swapped elsewhere still compile, so their
// order has to be checked by hand against Opt.
static_assert(table[static_cast<std::size_t>(Opt::unstable)].short_name == "Z");
static_assert(table[static_cast<std::size_t>(Opt::shuffle_seed)].long_name == "shuffle-seed");
static_assert(table[static_cast<std::size_t>(Opt::nocapture)].long_name == "nocapture");

// Counts the bytes that do not continue a UTF-8 character, the same measure as width_of in the
// help layout.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Rows are numbered from 1 in the message, so index 0 reads "option table row 1". Both names are
// quoted, which keeps an empty one visible as "".
std::string row_fault(std::size_t index, const OptionSpec& row, std::string_view what) {
  return "option table row " + std::to_string(index + 1) + " (short \"" + std::string(row.short_name) + "\", long \"" +
         std::string(row.long_name) + "\"): " + std::string(what);
}

}  // namespace

std::span<const OptionSpec> option_table() noexcept { return table; }

std::span<const OptionSpec> help_option_table() noexcept {
  // Relies on the hidden row being last: with 24 options this gives the first 23. An option added
  // after nocapture would be hidden in its place and nocapture would show up in the help.
  return std::span<const OptionSpec>(table).first(option_count - 1);
}

void validate_option_table(std::span<const OptionSpec> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OptionSpec& row = rows[i];
    // One empty name is fine: -Z has no long name, and most rows have no short one.
    if (row.short_name.empty() && row.long_name.empty())
      throw std::logic_error(row_fault(i, row, "an option needs a short or a long name"));
    // size counts bytes, so a two-byte UTF-8 character is already refused here; the next check
    // catches a single byte of 0x80 or above.
    if (row.short_name.size() > 1) throw std::logic_error(row_fault(i, row, "a short name is a single character"));
    if (row.short_name.size() == 1 && static_cast<unsigned char>(row.short_name[0]) >= 0x80)
      throw std::logic_error(row_fault(i, row, "a short name is an ASCII character"));
    // Counts characters rather than bytes, so a lone two-byte letter is refused as well. An empty
    // long name counts 0 and passes, as -Z needs.
    if (character_count(row.long_name) == 1)
      throw std::logic_error(row_fault(i, row, "a long name has at least two characters"));
  }
}

}  // namespace runner
