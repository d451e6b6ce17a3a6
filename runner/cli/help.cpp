/*
 * Builds the --help text as one string and prints nothing itself. help_text passes the built-in
 * rows to render_help, which joins the usage line, one option_block per row and the fixed
 * explanation. option_block puts an option's names in a left column and beside them the help text
 * from wrap_help, which cuts at line breaks and leaves the word packing to pack_line. No state is
 * kept between calls.
 */
#include "runner/cli/help.hpp"

#include <algorithm>

namespace runner {
namespace {

// Goes into the output without passing through wrap_help, so the line breaks and column alignment
// here are final. The environment variable is typed out and has to change together with
// nocapture_variable.
constexpr std::string_view explanation =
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
    "                           run it.";

// Unlike std::isspace, this depends on no locale and accepts negative char values, which non-ASCII
// bytes have where char is signed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Characters, not bytes, so a non-ASCII word does not wrap early.
std::size_t width_of(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx; skipping them leaves one count per character,
  // so 0xC3 0xA9 counts as 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// With width 54, "auto = colorize if stdout is a tty and tests are run" takes 52 columns; "on"
// would make 52 + 1 + 2 = 55, so it starts the next line. Runs of spaces shrink to one, and a line
// without words adds nothing to out.
void pack_line(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  std::string current;
  std::size_t current_width = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (start == i) break;
    const std::string_view word = line.substr(start, i - start);
    const std::size_t word_width = width_of(word);
    // The check for an empty current keeps an overlong first word from pushing an empty line ahead
    // of itself.
    if (!current.empty() && current_width + 1 + word_width > width) {
      out.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it is emptied before reuse.
      current.clear();
      current_width = 0;
    }
    if (!current.empty()) {
      current += ' ';
      ++current_width;
    }
    current += word;
    current_width += word_width;
  }
  if (!current.empty()) out.push_back(std::move(current));
}

}  // namespace

std::vector<std::string> wrap_help(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  text = trim(text);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    pack_line(text.substr(0, end), width, out);
    // On the last line end is npos, and end + 1 would wrap to 0, remove nothing and loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string option_block(const OptionSpec& option, bool pad_short) {
  std::string row = "    ";
  if (!option.short_name.empty()) {
    row += '-';
    row += option.short_name;
    row += option.long_name.empty() ? " " : ", ";
  } else if (pad_short) {
    // As wide as "-q, ".
    row += "    ";
  }
  if (!option.long_name.empty()) {
    row += "--";
    row += option.long_name;
    row += ' ';
  }
  if (option.takes_value) row += option.hint;

  const std::string indent(help_text_column, ' ');
  const std::size_t head_width = width_of(row);
  // Strictly less, so at least one space parts the head from the help: "-Z unstable-options" ends
  // at 4 + 3 + 16 = 23 and gets one space. "--include-ignored " with the short-name padding
  // reaches 26, so its help starts on the next line.
  if (head_width < help_text_column) {
    row.append(help_text_column - head_width, ' ');
  } else {
    row += '\n';
    row += indent;
  }
  const std::vector<std::string> lines = wrap_help(option.help);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      row += '\n';
      row += indent;
    }
    row += lines[i];
  }
  return row;
}

std::string render_help(const std::vector<std::string>& args, std::span<const OptionSpec> rows) {
  const bool pad_short =
      std::any_of(rows.begin(), rows.end(), [](const OptionSpec& s) { return !s.short_name.empty(); });
  std::string text = "Usage: ";
  text += args.empty() ? std::string_view("...") : std::string_view(args.front());
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += '\n';
    text += option_block(rows[i], pad_short);
  }
  // option_block ends without a line break, so the first of these closes the last row and the
  // other two leave blank lines.
  text += "\n\n\n";
  text += explanation;
  text += '\n';
  return text;
}

std::string help_text(const std::vector<std::string>& args) { return render_help(args, help_option_table()); }

}  // namespace runner
