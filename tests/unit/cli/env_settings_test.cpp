// The command line together with the runner's environment settings and the
// unstable-options gate, read through the real process environment.

#include "runner/cli/env_settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clean_runner_env.hpp"
#include "outcome_text.hpp"
#include "platform/fs.hpp"
#include "runner/cli/parse.hpp"
#include "runner/cli/unstable.hpp"

namespace runner {
namespace {

using Args = std::vector<std::string>;
using cli_test::describe;
using namespace std::chrono_literals;

// Drives `parse_command_line` through tables of cases, each an environment, the arguments and the
// one outcome expected from them. `check` clears the runner's variables, sets those of the case,
// parses, and compares the outcome both as text and as a value. The small builders below make the
// three kinds of outcome: parsed options, a command line error and a fatal setting. The process
// environment is the state all cases share, so each case works under its own guard. A few tests
// call the gate and the threshold parser directly instead.
constexpr const char* not_text = "<not valid text>";  // stands for a value that is not UTF-8

// One variable to set before the parse. A value equal to `not_text` is not set literally: `check`
// then stores something that is not valid text.
struct Setting {
  std::string name;
  std::string value;
};

// `rest` leaves out the program name, which `check` adds. A variable missing from `env` is unset
// during the parse, provided `CleanRunnerEnv` lists it.
struct Case {
  std::vector<Setting> env;
  Args rest;
  ParseOutcome expected;
};

// The outcome of a successful parse: default options with the edits applied. Fields an edit does
// not touch are expected to keep their defaults, so a setting that leaks into another field fails
// the case.
ParseOutcome record(const std::function<void(RunOptions&)>& edit = {}) {
  RunOptions o;
  // Calling an empty `std::function` throws, so the default argument has to be skipped here.
  if (edit) edit(o);
  return Parsed{o, false};
}
// In these tables a `ParseError` answers a fault in the arguments and a `FatalSetting` a fault in
// a variable's value. They are different types, so the right message in the wrong kind still
// fails.
ParseOutcome error(std::string message) { return ParseError{std::move(message)}; }
ParseOutcome fatal(std::string message) { return FatalSetting{std::move(message)}; }

// Default thresholds with only the enforcing flag chosen. `--report-time` is expected to give
// `limits()`, and `--ensure-time` to give `limits(true)`.
TimeLimits limits(bool ensure = false) {
  TimeLimits l;
  l.ensure_time = ensure;
  return l;
}

// The value plays no part: the first cases below open the gate with an empty value and with "0" as
// well. Only a value that is not text fails to open it.
const Setting unlocked{"INTAKE_UNSTABLE_OPTIONS", "1"};
const Args z{"-Z", "unstable-options"};

// Puts the switch before the given arguments. `rest` is a copy, so the caller's list stays as it
// was.
Args with_z(Args rest) {
  rest.insert(rest.begin(), z.begin(), z.end());
  return rest;
}

// Runs the cases in order. Both expectations are non-fatal, so one failing case does not hide
// those after it.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Built anew for each case and alive until the end of the loop body, so the variables are put
    // back before the next case starts. It covers only the names it lists: a variable used in a
    // new case has to be in that list too, or its value stays behind for later cases.
    cli_test::CleanRunnerEnv clean;
    std::string shown;
    for (const Setting& s : c.env) {
      // `s.value` is a `std::string`, so this compares the characters and not the pointers.
      if (s.value == not_text) test_support::set_env_not_text(s.name);
      else test_support::set_env(s.name, s.value);
      shown += " " + s.name + "=[" + s.value + "]";
    }
    shown += " ;";
    for (const std::string& a : c.rest) shown += " [" + a + "]";
    Args args = c.rest;
    // The parser is given the program name as its first argument, as in `argv`; without it the
    // first real argument would stand in that place.
    args.insert(args.begin(), "new_alarm_intake");
    const ParseOutcome actual = parse_command_line(args);
    // The text gives a readable difference when a case fails. The comparison of the values after
    // it also catches a field that the text might not show.
    EXPECT_EQ(describe(actual), describe(c.expected)) << "case:" << shown;
    EXPECT_TRUE(actual == c.expected) << "case:" << shown;
  }
}

TEST(UnstableGate, OverrideOpensItOnlyTogetherWithTheSwitch) {
  const auto shuffled = record([](RunOptions& o) { o.shuffle = true; });
  // The refusal expected for `-Z` itself when the override is absent or is not text. A gated flag
  // used without `-Z` has a different message, which names the flag.
  const std::string refused = "the option `Z` is only accepted on a development build";
  check({
      {{unlocked}, with_z({"--shuffle"}), shuffled},
      {{{"INTAKE_UNSTABLE_OPTIONS", ""}}, with_z({"--shuffle"}), shuffled},
      {{{"INTAKE_UNSTABLE_OPTIONS", "0"}}, with_z({"--shuffle"}), shuffled},
      {{{"INTAKE_UNSTABLE_OPTIONS", not_text}}, with_z({"--shuffle"}), error(refused)},
      {{}, with_z({"--shuffle"}), error(refused)},
      // The override alone allows nothing.
      {{unlocked},
       {"--shuffle"},
       error("The \"shuffle\" flag is only accepted on a development build with -Z unstable-options")},
      {{unlocked},
       {"--format", "json"},
       error("The \"json\" format is only accepted on a development build with -Z unstable-options")},
      {{unlocked}, {"-Zfoo"}, error("Unrecognized option to `Z`")},
      {{unlocked}, {"-Z", ""}, error("Unrecognized option to `Z`")},
      {{unlocked}, {"-Z", "unstable-options", "--format", "json"}, record([](RunOptions& o) {
         // The switch is accepted in several spellings: as a separate word here, joined to `-Z`,
         // as `--Z=`, and at the end of a group of short flags.
         o.format = ReportFormat::json;
       })},
      {{unlocked}, {"-Zunstable-options", "--format=junit"}, record([](RunOptions& o) {
         o.format = ReportFormat::junit;
       })},
      {{unlocked}, {"--Z=unstable-options", "-q"}, record([](RunOptions& o) { o.format = ReportFormat::terse; })},
      {{unlocked}, {"-qZunstable-options", "--format", "json"}, record([](RunOptions& o) {
         // `-q` alone asks for the terse format, as the case above shows, but an explicit
         // `--format` wins over it.
         o.format = ReportFormat::json;
       })},
      {{unlocked},
       with_z({"--fail-fast", "--force-run-in-process", "--exclude-should-panic"}),
       record([](RunOptions& o) {
         o.fail_fast = true;
         o.force_run_in_process = true;
         o.exclude_should_panic = true;
       })},
      {{unlocked}, with_z({"--shuffle-seed", "+42"}), record([](RunOptions& o) { o.shuffle_seed = 42; })},
      {{unlocked},
       with_z({"--shuffle-seed", "x"}),
       error("argument for --shuffle-seed must be a number (error: invalid digit found in string)")},
      {{unlocked},
       with_z({"--shuffle-seed="}),
       error("argument for --shuffle-seed must be a number (error: cannot parse integer from empty string)")},
      {{unlocked},
       with_z({"--shuffle-seed", "18446744073709551616"}),
       error("argument for --shuffle-seed must be a number (error: number too large to fit in target type)")},
      {{unlocked}, with_z({"--report-time"}), record([](RunOptions& o) { o.time_limits = limits(); })},
      {{unlocked}, with_z({"--ensure-time"}), record([](RunOptions& o) { o.time_limits = limits(true); })},
      {{unlocked}, with_z({"--report-time", "--ensure-time"}), record([](RunOptions& o) {
         // Giving both options is the same as giving `--ensure-time` alone: reporting does not
         // switch the enforcing off.
         o.time_limits = limits(true);
       })},
  });
}

TEST(UnstableGate, DevelopmentChannelsNeedNoOverride) {
  cli_test::CleanRunnerEnv clean;
  // The refusals expected in this file rest on this channel. On a development channel the gate
  // would be open without the override.
  EXPECT_EQ(build_channel, "release");
  EXPECT_FALSE(unstable_gate_open());
  // The argument takes the place of the build's own channel, so the other channels can be tried
  // without another build. `beta` is as closed as `release`.
  EXPECT_FALSE(unstable_gate_open("beta"));
  EXPECT_TRUE(unstable_gate_open("nightly"));
  EXPECT_TRUE(unstable_gate_open("dev"));
  // Opens the gate for the release channel by being present, even with an empty value. `clean`
  // restores the variable when the test ends.
  test_support::set_env("INTAKE_UNSTABLE_OPTIONS", "");
  EXPECT_TRUE(unstable_gate_open());
}

TEST(EnvSettings, NoCapture) {
  const auto captured = record();
  // Any text but exactly "0" turns capturing off, even "false", "00" and the empty string. A value
  // that is not text counts as unset, and the option wins over a "0" in the variable.
  const auto not_captured = record([](RunOptions& o) { o.no_capture = true; });
  check({
      {{{"INTAKE_TEST_NOCAPTURE", "0"}}, {}, captured},
      {{{"INTAKE_TEST_NOCAPTURE", "false"}}, {}, not_captured},
      {{{"INTAKE_TEST_NOCAPTURE", ""}}, {}, not_captured},
      {{{"INTAKE_TEST_NOCAPTURE", "00"}}, {}, not_captured},
      {{{"INTAKE_TEST_NOCAPTURE", not_text}}, {}, captured},
      {{}, {}, captured},
      {{{"INTAKE_TEST_NOCAPTURE", "0"}}, {"--nocapture"}, not_captured},
      {{{"INTAKE_TEST_NOCAPTURE", "0"}}, {"--no-capture"}, not_captured},
  });
}

// A process per test unless "0" or the unstable --force-run-in-process; a time limit in
// positive whole milliseconds, anything else fatal.
TEST(EnvSettings, IsolationAndTimeLimit) {
  const auto isolated = record([](RunOptions& o) { o.isolate = true; });
  const auto limited = [](std::uint64_t ms) { return record([ms](RunOptions& o) { o.test_timeout_ms = ms; }); };
  // The message repeats the value as it was written. 18446744073709551616 is one more than 64 bits
  // hold and must be refused here, not wrapped around to 0.
  const auto bad_limit = [](const std::string& value) {
    return fatal("INTAKE_TEST_TIMEOUT is `" + value + "`, should be a positive integer (milliseconds).");
  };
  check({
      {{{"INTAKE_TEST_ISOLATE", "1"}}, {}, isolated},
      {{{"INTAKE_TEST_ISOLATE", ""}}, {}, isolated},
      {{{"INTAKE_TEST_ISOLATE", "0"}}, {}, record()},
      {{{"INTAKE_TEST_ISOLATE", not_text}}, {}, record()},
      {{{"INTAKE_TEST_ISOLATE", "1"}, unlocked}, with_z({"--force-run-in-process"}), record([](RunOptions& o) {
         // `isolate` is left at its default on purpose of the comparison: with this option the
         // variable's "1" must not show in the result.
         o.force_run_in_process = true;
       })},
      {{{"INTAKE_TEST_TIMEOUT", "250"}}, {}, limited(250)},
      {{{"INTAKE_TEST_TIMEOUT", "+7"}}, {}, limited(7)},
      {{{"INTAKE_TEST_TIMEOUT", "0"}}, {}, bad_limit("0")},
      {{{"INTAKE_TEST_TIMEOUT", "-5"}}, {}, bad_limit("-5")},
      {{{"INTAKE_TEST_TIMEOUT", "1.5"}}, {}, bad_limit("1.5")},
      {{{"INTAKE_TEST_TIMEOUT", ""}}, {}, bad_limit("")},
      {{{"INTAKE_TEST_TIMEOUT", "18446744073709551616"}}, {}, bad_limit("18446744073709551616")},
      {{{"INTAKE_TEST_TIMEOUT", not_text}}, {}, record()},
  });
}

// Retries and repeats: counts, a bad one fatal with what it should be.
TEST(EnvSettings, RetriesAndRepeats) {
  // Zero retries and one repeat are expected to equal the untouched defaults, so those cases use
  // `record()` with no edit.
  const auto retried = [](std::uint64_t n) { return record([n](RunOptions& o) { o.retries = n; }); };
  const auto repeated = [](std::uint64_t n) { return record([n](RunOptions& o) { o.repeat = n; }); };
  const auto bad_retries = [](const std::string& value) {
    return fatal("INTAKE_TEST_RETRIES is `" + value + "`, should be a non-negative integer.");
  };
  // Zero is refused for repeats though it is allowed for retries. The last case pairs a good retry
  // count with a bad repeat, which is still fatal.
  const auto bad_repeat = [](const std::string& value) {
    return fatal("INTAKE_TEST_REPEAT is `" + value + "`, should be a positive integer.");
  };
  check({
      {{{"INTAKE_TEST_RETRIES", "2"}}, {}, retried(2)},
      {{{"INTAKE_TEST_RETRIES", "0"}}, {}, record()},
      {{{"INTAKE_TEST_RETRIES", "-1"}}, {}, bad_retries("-1")},
      {{{"INTAKE_TEST_RETRIES", "two"}}, {}, bad_retries("two")},
      {{{"INTAKE_TEST_RETRIES", ""}}, {}, bad_retries("")},
      {{{"INTAKE_TEST_RETRIES", not_text}}, {}, record()},
      {{{"INTAKE_TEST_REPEAT", "3"}}, {}, repeated(3)},
      {{{"INTAKE_TEST_REPEAT", "1"}}, {}, record()},
      {{{"INTAKE_TEST_REPEAT", "0"}}, {}, bad_repeat("0")},
      {{{"INTAKE_TEST_REPEAT", "2.5"}}, {}, bad_repeat("2.5")},
      {{{"INTAKE_TEST_REPEAT", "18446744073709551616"}}, {}, bad_repeat("18446744073709551616")},
      {{{"INTAKE_TEST_RETRIES", "1"}, {"INTAKE_TEST_REPEAT", "x"}}, {}, bad_repeat("x")},
  });
}

// The history file, the last failures and the schedule: a bad value fatal with what it should
// be; the last two need a history, and an order of the history's is no order beside the
// shuffle's (`only` orders nothing and goes with it).
TEST(EnvSettings, HistorySettings) {
  const auto history = [](LastFailed last_failed, Schedule schedule) {
    return record([=](RunOptions& o) {
      // Named from the directory the run started in.
      o.history = platform::absolute_path("h.txt");
      o.last_failed = last_failed;
      o.schedule = schedule;
    });
  };
  const Setting file{"INTAKE_TEST_HISTORY", "h.txt"};
  const Setting only{"INTAKE_TEST_LAST_FAILED", "only"};
  const Setting first{"INTAKE_TEST_LAST_FAILED", "first"};
  const Setting longest{"INTAKE_TEST_SCHEDULE", "longest-first"};
  const Setting shuffle{"INTAKE_TEST_SHUFFLE", "1"};
  const std::string shuffles =
      " and the shuffle (--shuffle, --shuffle-seed, INTAKE_TEST_SHUFFLE, INTAKE_TEST_SHUFFLE_SEED) each decide the "
      "order of the tests; ask for one of them.";
  const std::string no_history = " needs INTAKE_TEST_HISTORY, the file of earlier runs it reads, but that is not set.";
  check({
      {{file}, {}, history(LastFailed::off, Schedule::normal)},
      {{{"INTAKE_TEST_HISTORY", "with space/and\\back slash"}}, {}, record([](RunOptions& o) {
         o.history = platform::absolute_path("with space/and\\back slash");
       })},
      {{{"INTAKE_TEST_HISTORY", ""}}, {}, fatal("INTAKE_TEST_HISTORY is ``, should be the path of a file.")},
      {{{"INTAKE_TEST_HISTORY", not_text}}, {}, record()},
      {{file, only}, {}, history(LastFailed::only, Schedule::normal)},
      {{file, first}, {}, history(LastFailed::first, Schedule::normal)},
      {{file, longest}, {}, history(LastFailed::off, Schedule::longest_first)},
      {{file, first, longest}, {}, history(LastFailed::first, Schedule::longest_first)},
      {{file, {"INTAKE_TEST_LAST_FAILED", "x"}},
       {},
       fatal("INTAKE_TEST_LAST_FAILED is `x`, should be `only` or `first`.")},
      {{file, {"INTAKE_TEST_LAST_FAILED", "ONLY"}},
       {},
       fatal("INTAKE_TEST_LAST_FAILED is `ONLY`, should be `only` or `first`.")},
      {{file, {"INTAKE_TEST_LAST_FAILED", ""}},
       {},
       fatal("INTAKE_TEST_LAST_FAILED is ``, should be `only` or `first`.")},
      {{file, {"INTAKE_TEST_SCHEDULE", "shortest-first"}},
       {},
       fatal("INTAKE_TEST_SCHEDULE is `shortest-first`, should be `longest-first`.")},
      {{{"INTAKE_TEST_LAST_FAILED", "x"}}, {}, fatal("INTAKE_TEST_LAST_FAILED is `x`, should be `only` or `first`.")},
      {{only}, {}, fatal("INTAKE_TEST_LAST_FAILED=only" + no_history)},
      {{longest}, {}, fatal("INTAKE_TEST_SCHEDULE=longest-first" + no_history)},
      {{file, first, shuffle, unlocked}, z, fatal("INTAKE_TEST_LAST_FAILED=first" + shuffles)},
      {{file, longest, unlocked}, with_z({"--shuffle"}), fatal("INTAKE_TEST_SCHEDULE=longest-first" + shuffles)},
      {{file, longest, unlocked},
       with_z({"--shuffle-seed", "3"}),
       fatal("INTAKE_TEST_SCHEDULE=longest-first" + shuffles)},
      {{file, only, unlocked}, with_z({"--shuffle"}), record([](RunOptions& o) {
         o.history = platform::absolute_path("h.txt");
         o.last_failed = LastFailed::only;
         o.shuffle = true;
       })},
      // Without the unstable options there is no shuffle, so nothing to refuse.
      {{file, longest, shuffle}, {}, history(LastFailed::off, Schedule::longest_first)},
  });
}

// Bazel's --test_filter is one more name filter, after those of the command line; --exact
// applies to it as to them, and an empty one is no filter at all.
TEST(EnvSettings, TestFilterOfBazel) {
  // The names are compared in order, so the filter from the environment has to come last:
  // `message`, `positional`, then `stdin`.
  const auto filters = [](Args names, bool exact = false) {
    return record([names, exact](RunOptions& o) {
      o.filters = names;
      o.exact = exact;
    });
  };
  check({
      {{{"TESTBRIDGE_TEST_ONLY", "stdin"}}, {}, filters({"stdin"})},
      {{{"TESTBRIDGE_TEST_ONLY", "stdin"}}, {"message", "positional"}, filters({"message", "positional", "stdin"})},
      {{{"TESTBRIDGE_TEST_ONLY", "stdin_body_accepted"}}, {"--exact"}, filters({"stdin_body_accepted"}, true)},
      {{{"TESTBRIDGE_TEST_ONLY", " two words;"}}, {}, filters({" two words;"})},
      {{{"TESTBRIDGE_TEST_ONLY", ""}}, {}, record()},
      {{{"TESTBRIDGE_TEST_ONLY", ""}}, {"--exact", "stdin"}, filters({"stdin"}, true)},
      {{{"TESTBRIDGE_TEST_ONLY", not_text}}, {"stdin"}, filters({"stdin"})},
  });
}

TEST(EnvSettings, ShuffleAndSeedAreReadOnlyWithUnstableOptions) {
  check({
      {{{"INTAKE_TEST_SHUFFLE", "1"}, unlocked}, {}, record()},
      {{{"INTAKE_TEST_SHUFFLE", "1"}, unlocked}, z, record([](RunOptions& o) { o.shuffle = true; })},
      {{{"INTAKE_TEST_SHUFFLE", "false"}, unlocked}, z, record([](RunOptions& o) { o.shuffle = true; })},
      {{{"INTAKE_TEST_SHUFFLE", "0"}, unlocked}, z, record()},
      {{{"INTAKE_TEST_SHUFFLE", not_text}, unlocked}, z, record()},
      {{{"INTAKE_TEST_SHUFFLE", "0"}, unlocked}, with_z({"--shuffle"}), record([](RunOptions& o) {
         // The option turns shuffling on although the variable says "0", so the variable cannot
         // veto it.
         o.shuffle = true;
       })},
      {{{"INTAKE_TEST_SHUFFLE_SEED", "7"}, unlocked}, z, record([](RunOptions& o) { o.shuffle_seed = 7; })},
      {{{"INTAKE_TEST_SHUFFLE_SEED", "+18446744073709551615"}, unlocked}, z, record([](RunOptions& o) {
         // The largest 64-bit value, 2^64 - 1, written with a leading plus sign, which is
         // accepted. One more is fatal in a case below.
         o.shuffle_seed = 18446744073709551615u;
       })},
      {{{"INTAKE_TEST_SHUFFLE_SEED", "abc"}, unlocked},
       z,
       fatal("INTAKE_TEST_SHUFFLE_SEED is `abc`, should be a number.")},
      {{{"INTAKE_TEST_SHUFFLE_SEED", ""}, unlocked}, z, fatal("INTAKE_TEST_SHUFFLE_SEED is ``, should be a number.")},
      {{{"INTAKE_TEST_SHUFFLE_SEED", "18446744073709551616"}, unlocked},
       z,
       fatal("INTAKE_TEST_SHUFFLE_SEED is `18446744073709551616`, should be a number.")},
      {{{"INTAKE_TEST_SHUFFLE_SEED", not_text}, unlocked}, z, record()},
      // Not read without unstable options, nor when the option gives the seed.
      {{{"INTAKE_TEST_SHUFFLE_SEED", "abc"}, unlocked}, {}, record()},
      {{{"INTAKE_TEST_SHUFFLE_SEED", "abc"}, unlocked}, with_z({"--shuffle-seed", "3"}), record([](RunOptions& o) {
         // The option supplies the seed, so the variable's `abc` is not read and cannot be fatal.
         o.shuffle_seed = 3;
       })},
  });
}

TEST(EnvSettings, TimeThresholds) {
  // Expected options when only the unit threshold is set, as warn and critical time in
  // milliseconds. The integration and documentation thresholds have to keep their defaults.
  const auto unit = [](TimeThreshold t) {
    return record([t](RunOptions& o) {
      // Must come first: `time_limits` is empty in default options, and the next line reaches into
      // it.
      o.time_limits = limits();
      o.time_limits->unit = t;
    });
  };
  // The variables are read only once a time option is given, so the cases about their values need
  // this switch.
  const Args report = with_z({"--report-time"});
  // The value is split at its first comma only, so "5,6,7" gives 5 and the bad number `6,7`.
  // Spaces are not trimmed, which makes ` 5` no number, while a plus sign and leading zeros are
  // accepted. Equal times such as "50,50" pass, since the warn time may not exceed the critical
  // time but may match it.
  check({
      {{{"INTAKE_TEST_TIME_UNIT", "100,50"}, unlocked},
       report,
       fatal("Test execution warn time should be less or equal to the critical time")},
      {{{"INTAKE_TEST_TIME_UNIT", "100"}, unlocked},
       report,
       fatal("Duration variable INTAKE_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 100")},
      {{{"INTAKE_TEST_TIME_UNIT", ""}, unlocked},
       report,
       fatal("Duration variable INTAKE_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got ")},
      {{{"INTAKE_TEST_TIME_UNIT", "50,50"}, unlocked}, report, unit({50ms, 50ms})},
      {{{"INTAKE_TEST_TIME_UNIT", "+1,0002"}, unlocked}, report, unit({1ms, 2ms})},
      {{{"INTAKE_TEST_TIME_UNIT", "0,1500"}, unlocked}, report, unit({0ms, 1500ms})},
      {{{"INTAKE_TEST_TIME_UNIT", "5,x"}, unlocked},
       report,
       fatal("Duration value in variable INTAKE_TEST_TIME_UNIT is expected to be a number, but got x")},
      {{{"INTAKE_TEST_TIME_UNIT", "x,5"}, unlocked},
       report,
       fatal("Duration value in variable INTAKE_TEST_TIME_UNIT is expected to be a number, but got x")},
      {{{"INTAKE_TEST_TIME_UNIT", ",5"}, unlocked},
       report,
       fatal("Duration value in variable INTAKE_TEST_TIME_UNIT is expected to be a number, but got ")},
      {{{"INTAKE_TEST_TIME_UNIT", "5,6,7"}, unlocked},
       report,
       fatal("Duration value in variable INTAKE_TEST_TIME_UNIT is expected to be a number, but got 6,7")},
      {{{"INTAKE_TEST_TIME_UNIT", " 5,6"}, unlocked},
       report,
       fatal("Duration value in variable INTAKE_TEST_TIME_UNIT is expected to be a number, but got  5")},
      {{{"INTAKE_TEST_TIME_UNIT", not_text}, unlocked}, report, record([](RunOptions& o) {
         // A value that is not text counts as unset: the limits are present, because the option
         // asked for them, but hold the defaults.
         o.time_limits = limits();
       })},
      // Larger than a nanosecond count holds: clamped rather than wrapped around.
      {{{"INTAKE_TEST_TIME_UNIT", "1,18446744073709551615"}, unlocked}, report, unit({1ms, Duration::max()})},
      {{{"INTAKE_TEST_TIME_INTEGRATION", "1,2"}, {"INTAKE_TEST_TIME_DOCTEST", "3,4"}, unlocked},
       with_z({"--ensure-time"}),
       record([](RunOptions& o) {
         o.time_limits = limits(true);
         // Each variable fills its own threshold. `unit` is not set in this case and has to stay
         // at its default.
         o.time_limits->integration = {1ms, 2ms};
         o.time_limits->doctest = {3ms, 4ms};
       })},
      // Read in the order unit, integration, documentation.
      {{{"INTAKE_TEST_TIME_UNIT", "2,1"}, {"INTAKE_TEST_TIME_INTEGRATION", "x"}, unlocked},
       report,
       fatal("Test execution warn time should be less or equal to the critical time")},
      {{{"INTAKE_TEST_TIME_INTEGRATION", "1"}, {"INTAKE_TEST_TIME_DOCTEST", "x,1"}, unlocked},
       report,
       fatal(
           "Duration variable INTAKE_TEST_TIME_INTEGRATION expected to have 2 numbers separated by comma, but got 1")},
      {{{"INTAKE_TEST_TIME_DOCTEST", "9,y"}, unlocked},
       report,
       fatal("Duration value in variable INTAKE_TEST_TIME_DOCTEST is expected to be a number, but got y")},
      // Not read unless a time option is given.
      {{{"INTAKE_TEST_TIME_UNIT", "100,50"}, unlocked}, z, record()},
      {{{"INTAKE_TEST_TIME_UNIT", "100,50"}},
       {"--report-time"},
       error("The \"report-time\" flag is only accepted on a development build with -Z unstable-options")},
  });
}

TEST(EnvSettings, SeveralFaultsReportTheEarliestStep) {
  // Each case holds more than one fault, and the message expected shows which step comes first. In
  // the first case the time variable, the seed variable and the zero thread count are all bad, and
  // only the time variable is reported. Moving a step in the parser changes these results even
  // when each single check still works.
  check({
      // Step 6 (time variables) before step 8 (seed variable) before step 14 (threads).
      {{{"INTAKE_TEST_TIME_UNIT", "100"}, {"INTAKE_TEST_SHUFFLE_SEED", "x"}, unlocked},
       with_z({"--test-threads", "0", "--report-time"}),
       fatal("Duration variable INTAKE_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 100")},
      {{{"INTAKE_TEST_SHUFFLE_SEED", "x"}, unlocked},
       with_z({"--test-threads", "0", "--color", "x"}),
       fatal("INTAKE_TEST_SHUFFLE_SEED is `x`, should be a number.")},
      // A refused flag (step 5) before a fatal variable (step 6).
      {{{"INTAKE_TEST_TIME_UNIT", "100"}},
       {"--report-time", "--fail-fast"},
       error("The \"fail-fast\" flag is only accepted on a development build with -Z unstable-options")},
      // The gate (step 2) before everything it guards.
      {{{"INTAKE_TEST_TIME_UNIT", "100"}},
       with_z({"--report-time"}),
       error("the option `Z` is only accepted on a development build")},
      {{unlocked},
       with_z({"--shuffle-seed", "x", "--ignored", "--include-ignored"}),
       error("argument for --shuffle-seed must be a number (error: invalid digit found in string)")},
  });
}

// Calls the threshold parser directly, without the environment or the gate, to see the exact
// durations it returns.
TEST(EnvSettings, TimeThresholdParsing) {
  const auto text = [](std::string_view value) -> std::string {
    // The name would appear only in messages about a malformed value, and no value below leads to
    // one of those.
    auto r = parse_time_threshold("V", value);
    if (auto* f = std::get_if<FatalSetting>(&r)) return f->message;
    const auto& t = std::get<TimeThreshold>(r);
    // The counts are in nanoseconds, so 500 milliseconds show as 500000000.
    return std::to_string(t.warn.count()) + "," + std::to_string(t.critical.count());
  };
  EXPECT_EQ(text("500,2000"), "500000000,2000000000");
  // The edge of the clamp. 9223372036854 ms is 9223372036854000000 ns and still fits in a signed
  // 64-bit count; one millisecond more does not, and becomes the maximum, 9223372036854775807.
  EXPECT_EQ(text("9223372036854,9223372036855"), "9223372036854000000,9223372036854775807");
  // The same two values swapped. Even with the warn time clamped to the maximum it lies 775807 ns
  // above the critical time, so the pair is refused.
  EXPECT_EQ(text("9223372036855,9223372036854"),
            "Test execution warn time should be less or equal to the critical time");
}

}  // namespace
}  // namespace runner
