#pragma once
// The runner's option table: one row per option, in help order.

#include <cstddef>
#include <span>
#include <string_view>

namespace runner {

struct OptionSpec {
  std::string_view short_name;  // empty or one ASCII character, written "-x"
  std::string_view long_name;   // empty or at least two characters, written "--name"
  std::string_view hint;        // the value's name in the help; empty for flags
  std::string_view help;        // lines separated by '\n'; the help layout rewraps them
  bool takes_value = false;
  bool repeatable = false;
};

// Row positions in the built-in table, so the conversion steps can name their option.
enum class Opt : std::size_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_should_panic,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  unstable,  // -Z
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,  // accepted for old scripts, never shown in the help
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(Opt::nocapture) + 1;

// All rows, the hidden last one included.
std::span<const OptionSpec> option_table() noexcept;
// The rows the help prints: every row but the hidden last one.
std::span<const OptionSpec> help_option_table() noexcept;

// Throws std::logic_error naming the first faulty row: a row with neither name, a short name
// that is not a single ASCII character, or a long name of one character. Such a row is a
// mistake in the program itself, so the runner must stop before it reads any argument.
void validate_option_table(std::span<const OptionSpec> table);

}  // namespace runner
