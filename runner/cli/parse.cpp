/*
 * Turns the argument vector into a ParseOutcome: a parse error, a help request, a fatal
 * environment setting or the finished options. parse_command_line splits the arguments against the
 * option table, answers help, and hands the matches to Conversion, whose steps fill one RunOptions
 * and stop at the first fault. The unstable switch has to be settled first, because later steps
 * read its result. Environment settings are merged in along the way.
 */
#include "runner/cli/parse.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "runner/cli/env_settings.hpp"
#include "runner/cli/help.hpp"
#include "runner/cli/number.hpp"
#include "runner/cli/option_table.hpp"
#include "runner/cli/split.hpp"
#include "runner/cli/unstable.hpp"

namespace runner {
namespace {

std::string with_number_error(std::string_view prefix, NumberError error) {
  std::string text(prefix);
  text += number_error_text(error);
  text += ')';
  return text;
}

// The conversion steps, in the order that decides which of several faults is reported.
class Conversion {
 public:
  explicit Conversion(const OptionMatches& m) : m_(m) {}

  // Good for one call only, since the finished options are moved out of o_ at the end.
  ParseOutcome run() {
    if (auto fault = unstable_switch()) return *fault;
    // These refusals come before any value is converted, so a flag lacking the unstable switch is
    // reported ahead of, say, a bad --test-threads; the flags themselves are stored further down.
    if (auto fault = refuse_if_present(Opt::force_run_in_process, "force-run-in-process")) return *fault;
    if (auto fault = refuse_if_present(Opt::exclude_should_panic, "exclude-should-panic")) return *fault;
    if (auto fault = refuse_if_present(Opt::fail_fast, "fail-fast")) return *fault;
    if (auto fault = time_options()) return *fault;
    if (auto fault = shuffle()) return *fault;
    if (auto fault = shuffle_seed()) return *fault;
    selection_switches();
    if (const std::string* path = m_.value(Opt::logfile)) o_.logfile = *path;
    if (auto fault = ignored_mode()) return *fault;
    o_.filters = m_.free;
    // The environment's filter joins those from the command line instead of replacing them.
    if (auto filter = test_filter_from_env()) o_.filters.push_back(std::move(*filter));
    o_.no_capture = m_.present(Opt::no_capture) || m_.present(Opt::nocapture) || no_capture_from_env();
    if (auto fault = test_threads()) return *fault;
    if (auto fault = color()) return *fault;
    if (auto fault = format()) return *fault;
    o_.show_output = m_.present(Opt::show_output);
    o_.force_run_in_process = m_.present(Opt::force_run_in_process);
    // The in-process flag wins: with it set, the isolation variable is not even consulted.
    o_.isolate = !o_.force_run_in_process && isolate_from_env();
    auto timeout = test_timeout_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&timeout)) return std::move(*fatal);
    o_.test_timeout_ms = std::get<std::optional<std::uint64_t>>(timeout);
    auto retries = retries_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&retries)) return std::move(*fatal);
    o_.retries = std::get<std::uint64_t>(retries);
    auto repeat = repeat_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&repeat)) return std::move(*fatal);
    o_.repeat = std::get<std::uint64_t>(repeat);
    // The conflict check inside sees o_ as filled so far, so a setting it examines has to be
    // assigned above this line.
    if (auto fault = history()) return *fault;
    o_.exclude_should_panic = m_.present(Opt::exclude_should_panic);
    o_.fail_fast = m_.present(Opt::fail_fast);
    // Taken before o_ is moved from, because the braces below evaluate left to right.
    const bool warn_logfile = o_.logfile.has_value();
    return Parsed{std::move(o_), warn_logfile};
  }

 private:
  using Fault = std::optional<ParseOutcome>;

  // A step returns an empty Fault to let the conversion go on; a filled one ends run() with that
  // outcome.
  static Fault error(std::string message) { return ParseOutcome{ParseError{std::move(message)}}; }

  // The gate is checked before the value, so on a closed gate even a misspelt value gets the
  // gate's refusal. Without the option, unstable_ stays false and no gate is consulted.
  Fault unstable_switch() {
    const std::string* value = m_.value(Opt::unstable);
    if (!value) return std::nullopt;
    if (!unstable_gate_open()) return error(unstable_gate_refusal());
    if (*value != "unstable-options") return error("Unrecognized option to `Z`");
    unstable_ = true;
    return std::nullopt;
  }

  Fault refuse_if_present(Opt row, std::string_view name, UnstableKind kind = UnstableKind::flag) {
    if (!unstable_ && m_.present(row)) return error(unstable_refusal(name, kind));
    return std::nullopt;
  }

  Fault time_options() {
    if (auto fault = refuse_if_present(Opt::report_time, "report-time")) return fault;
    if (auto fault = refuse_if_present(Opt::ensure_time, "ensure-time")) return fault;
    // The limits are read only when one of the two options is given, so a fatal limit setting
    // cannot stop other runs.
    if (!m_.present(Opt::report_time) && !m_.present(Opt::ensure_time)) return std::nullopt;
    auto limits = time_limits_from_env(m_.present(Opt::ensure_time));
    if (auto* fatal = std::get_if<FatalSetting>(&limits)) return ParseOutcome{std::move(*fatal)};
    o_.time_limits = std::get<TimeLimits>(limits);
    return std::nullopt;
  }

  Fault shuffle() {
    if (auto fault = refuse_if_present(Opt::shuffle, "shuffle")) return fault;
    // Without the unstable switch the variable is ignored without a word, whereas the flag was
    // refused above.
    o_.shuffle = unstable_ && (m_.present(Opt::shuffle) || shuffle_from_env());
    return std::nullopt;
  }

  Fault shuffle_seed() {
    if (auto fault = refuse_if_present(Opt::shuffle_seed, "shuffle-seed", UnstableKind::option)) return fault;
    if (!unstable_) return std::nullopt;
    // A seed on the command line wins, and the environment's is then not read, so a bad one there
    // goes unreported.
    if (const std::string* text = m_.value(Opt::shuffle_seed)) {
      const auto number = parse_u64(*text);
      if (const auto* e = std::get_if<NumberError>(&number))
        return error(with_number_error("argument for --shuffle-seed must be a number (error: ", *e));
      o_.shuffle_seed = std::get<std::uint64_t>(number);
      return std::nullopt;
    }
    auto seed = shuffle_seed_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&seed)) return ParseOutcome{std::move(*fatal)};
    o_.shuffle_seed = std::get<std::optional<std::uint64_t>>(seed);
    return std::nullopt;
  }

  void selection_switches() {
    o_.exact = m_.present(Opt::exact);
    o_.list = m_.present(Opt::list);
    o_.skip = m_.all_values(Opt::skip);
    o_.run_benchmarks = m_.present(Opt::bench);
    // Tests are left out only when bench is given without test: neither switch, or test alone,
    // runs tests; both together run both kinds.
    o_.run_tests = !m_.present(Opt::bench) || m_.present(Opt::test);
  }

  // After the shuffle's settings, which an order of the history's excludes.
  Fault history() {
    auto path = history_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&path)) return ParseOutcome{std::move(*fatal)};
    o_.history = std::move(std::get<std::optional<std::string>>(path));
    auto last_failed = last_failed_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&last_failed)) return ParseOutcome{std::move(*fatal)};
    o_.last_failed = std::get<LastFailed>(last_failed);
    auto schedule = schedule_from_env();
    if (auto* fatal = std::get_if<FatalSetting>(&schedule)) return ParseOutcome{std::move(*fatal)};
    o_.schedule = std::get<Schedule>(schedule);
    if (auto conflict = history_settings_conflict(o_)) return ParseOutcome{std::move(*conflict)};
    return std::nullopt;
  }

  Fault ignored_mode() {
    const bool include = m_.present(Opt::include_ignored);
    const bool only = m_.present(Opt::ignored);
    if (include && only) return error("the options --include-ignored and --ignored are mutually exclusive");
    o_.ignored_mode = include ? IgnoredMode::include : only ? IgnoredMode::only : IgnoredMode::normal;
    return std::nullopt;
  }

  Fault test_threads() {
    const std::string* text = m_.value(Opt::test_threads);
    if (!text) return std::nullopt;
    const auto number = parse_u64(*text);
    if (const auto* e = std::get_if<NumberError>(&number))
      return error(with_number_error("argument for --test-threads must be a number > 0 (error: ", *e));
    // Zero parses as a number, so it needs its own refusal; leaving the option out keeps the
    // field's initial value.
    if (std::get<std::uint64_t>(number) == 0) return error("argument for --test-threads must not be 0");
    o_.test_threads = std::get<std::uint64_t>(number);
    return std::nullopt;
  }

  Fault color() {
    const std::string* text = m_.value(Opt::color);
    // Leaving the option out equals auto. The match is exact, so "Always" is an error.
    if (!text || *text == "auto") o_.color = ColorChoice::auto_;
    else if (*text == "always") o_.color = ColorChoice::always;
    else if (*text == "never") o_.color = ColorChoice::never;
    else return error("argument for --color must be auto, always, or never (was " + *text + ")");
    return std::nullopt;
  }

  Fault format() {
    const std::string* text = m_.value(Opt::format);
    if (!text) {
      // The quiet switch matters only here: beside an explicit format, such as pretty, it has no
      // effect.
      o_.format = m_.present(Opt::quiet) ? ReportFormat::terse : ReportFormat::pretty;
    } else if (*text == "pretty") {
      o_.format = ReportFormat::pretty;
    } else if (*text == "terse") {
      o_.format = ReportFormat::terse;
    } else if (*text == "json" || *text == "junit") {
      if (!unstable_) return error(unstable_refusal(*text, UnstableKind::format));
      o_.format = *text == "json" ? ReportFormat::json : ReportFormat::junit;
    } else {
      return error("argument for --format must be pretty, terse, json or junit (was " + *text + ")");
    }
    return std::nullopt;
  }

  const OptionMatches& m_;
  RunOptions o_;
  bool unstable_ = false;
};

}  // namespace

ParseOutcome parse_command_line(const std::vector<std::string>& args) {
  const std::span<const OptionSpec> table = option_table();
  validate_option_table(table);
  // The first argument, by convention the program's name, is dropped: {"prog", "--list"} leaves
  // {"--list"}. An empty vector is handled apart because subspan(1) past the end is undefined
  // behaviour.
  const std::span<const std::string> rest =
      args.empty() ? std::span<const std::string>() : std::span<const std::string>(args).subspan(1);
  auto split = split_arguments(rest, table);
  // Splitting faults win over help: an unknown option beside --help yields the error.
  if (auto* fault = std::get_if<SplitError>(&split)) return ParseError{std::move(fault->message)};
  // Refers into split, which therefore has to live until run() returns.
  const OptionMatches& matches = std::get<OptionMatches>(split);
  // Help is checked before anything else, so other values beside it go unvalidated.
  if (matches.present(Opt::help)) return HelpRequested{help_text(args)};
  return Conversion(matches).run();
}

}  // namespace runner
