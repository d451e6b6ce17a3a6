// The protocol that distributed engines and CI matrices speak, end to end: shards of one
// selection run as separate processes, and the JUnit document written to XML_OUTPUT_FILE
// beside the console report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/io_error.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// The paths of the two programs under test are macros that the build supplies; the tests below
// start them as child processes and judge them by output and exit status.
const std::string kFixture = E2E_FIXTURE;
const std::string kSuite = E2E_SUITE;

// Runs a program with settings common to all these tests, then the case's own variables. A program
// that cannot be run is recorded as a failure but does not end the calling test: the caller
// receives a default Output and goes on, so its later checks may fail as well.
platform::Output run(const std::string& program, const std::vector<std::string>& args, const Env& env) {
  platform::Command cmd(program);
  cmd.args(args);
  cmd.env("FIXTURE_SLOW_MS", "0");
  cmd.env("INTAKE_BACKTRACE", "0");
  cmd.env("INTAKE_UNSTABLE_OPTIONS", "1");
  for (const auto& [name, value] : env) cmd.env(name, value);
  auto result = cmd.run();
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().debug());
  if (!result) return {};
  return std::move(result).value();
}

// The names of the pretty report's result lines, in the order they were reported.
std::vector<std::string> reported_names(const std::string& report) {
  // The lazy group ends the name at the first " ... ", and the optional group keeps " - should
  // panic" out of it. "test passing_quiet ... ok" yields passing_quiet; the "test result:" line
  // has no such dots and is passed over.
  static const std::regex line(R"(^test (.+?) (- should panic )?\.\.\. )", std::regex::multiline);
  std::vector<std::string> names;
  for (std::sregex_iterator it(report.begin(), report.end(), line), end; it != end; ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

// Replaces what may change between runs or with an edit of the runner: durations, thread ids, and
// line and column in sources under runner/. For example, "finished in 0.03s" becomes "finished in
// N.NNs". Expected texts must therefore be written in the replaced form. The rules run in order,
// each on the result of the one before.
std::string normalise(std::string text) {
  static const std::pair<std::regex, std::string> rules[] = {
      {std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"), "finished in N.NNs"},
      {std::regex(R"(time="[0-9.]+")"), "time=\"T\""},
      {std::regex(R"(' \([0-9]+\) panicked at )"), "' (ID) panicked at "},
      {std::regex(R"((runner/[a-z_/]+\.cpp):[0-9]+:[0-9]+:)"), "$1:L:C:"},
  };
  for (const auto& [pattern, replacement] : rules) text = std::regex_replace(text, pattern, replacement);
  return text;
}

// The first candidate that is a regular file, in the order given. nullopt means that HOST_TOOLS is
// off or that none was found; the caller then leaves out the check that needs the tool.
std::optional<std::string> host_tool(std::initializer_list<const char*> candidates) {
  if (!HOST_TOOLS) return std::nullopt;
  for (const char* path : candidates) {
    if (platform::is_regular_file(path)) return std::string(path);
  }
  return std::nullopt;
}

// The summary line's counts as "{passed + failed + ignored + measured} run, {n} filtered out";
// the whole line must have the summary's form, or the answer says it has not.
std::string counted_in_summary(const std::string& report) {
  static const std::regex line(
      R"(^test result: (?:ok|FAILED)\. ([0-9]+) passed; ([0-9]+) failed; ([0-9]+) ignored; ([0-9]+) measured; )"
      R"(([0-9]+) filtered out; finished in [0-9]+\.[0-9]{2}s$)",
      std::regex::multiline);
  std::smatch m;
  if (!std::regex_search(report, m, line)) return "no summary line";
  std::size_t run = 0;
  // Ignored and measured tests count as run here. "1 passed; 0 failed; 1 ignored; 0 measured; 15
  // filtered out" becomes "2 run, 15 filtered out".
  for (int group = 1; group <= 4; ++group) run += std::stoul(m[group].str());
  return std::to_string(run) + " run, " + m[5].str() + " filtered out";
}

platform::TempDir scratch() {
  auto made = platform::TempDir::create();
  EXPECT_TRUE(made.ok());
  return std::move(made).value();
}

// With a single thread the result lines follow the order of the selection, which the comparisons
// of name lists and whole reports below depend on.
const std::vector<std::string> kOneThread = {"--test-threads", "1"};

// `path` is a reference, bound here to the constants at the top of the file, which outlive the
// table of programs.
struct Program {
  const char* label;
  const std::string& path;
  Env env;
};

// For every shard count from 1 to 4: the shards are the selection dealt out in turn, so they
// are disjoint, together complete, each in the selection's order, and each writes its status
// file.
TEST(Distributed, ShardsDealTheSelectionOutInTurn) {
  platform::TempDir dir = scratch();
  const Program programs[] = {{"fixture suite", kFixture, {}}, {"intake suite", kSuite, {}}};
  for (const Program& program : programs) {
    // The run without shard variables supplies the reference order from which each shard's share
    // is worked out.
    const std::vector<std::string> all = reported_names(run(program.path, kOneThread, program.env).stdout_bytes);
    ASSERT_FALSE(all.empty()) << program.label;
    for (std::size_t total = 1; total <= 4; ++total) {
      // A multiset, so that a test run by two shards is counted twice and spoils the comparison
      // after the loop; a plain set would show missing tests but hide repeated ones.
      std::multiset<std::string> seen;
      for (std::size_t index = 0; index < total; ++index) {
        SCOPED_TRACE(std::string(program.label) + ", shard " + std::to_string(index) + " of " + std::to_string(total));
        // The name holds both total and index, so a file left by an earlier shard cannot pass for
        // this one's.
        const std::string status = platform::join_path(dir.path(), "status-" + std::to_string(total) + "-" +
                                                                       std::to_string(index));
        Env env = program.env;
        env.insert(env.end(), {{"TEST_TOTAL_SHARDS", std::to_string(total)},
                               {"TEST_SHARD_INDEX", std::to_string(index)},
                               {"TEST_SHARD_STATUS_FILE", status}});
        const platform::Output out = run(program.path, kOneThread, env);
        std::vector<std::string> expected;
        // Shard `index` takes every total-th test, starting at its own index. Of 17 tests, shard 1
        // of 4 takes positions 1, 5, 9 and 13, so its summary must read "4 run, 13 filtered out";
        // shard 0 also gets position 16 and runs 5.
        for (std::size_t position = index; position < all.size(); position += total) expected.push_back(all[position]);
        const std::vector<std::string> names = reported_names(out.stdout_bytes);
        EXPECT_EQ(names, expected);
        seen.insert(names.begin(), names.end());
        EXPECT_TRUE(platform::is_regular_file(status));
        // What the shard left out counts as filtered out, so every test is counted once.
        EXPECT_EQ(counted_in_summary(out.stdout_bytes), std::to_string(expected.size()) + " run, " +
                                                            std::to_string(all.size() - expected.size()) +
                                                            " filtered out")
            << out.stdout_bytes;
      }
      EXPECT_EQ(seen, std::multiset<std::string>(all.begin(), all.end())) << program.label << ", " << total;
    }
  }
}

// The same shard is run with and without a shuffle. Equal sorted lists show that the seed changes
// the order inside the shard but not which tests belong to it; otherwise separate shards with
// different seeds could repeat or miss tests. The fixed seed makes the shuffled order repeatable.
TEST(Distributed, ShufflingAShardReordersOnlyIt) {
  const Env shard = {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}};
  std::vector<std::string> plain = reported_names(run(kFixture, kOneThread, shard).stdout_bytes);
  std::vector<std::string> shuffled =
      reported_names(run(kFixture, {"--test-threads", "1", "-Z", "unstable-options", "--shuffle-seed", "7"}, shard)
                         .stdout_bytes);
  // With one test no other order exists, and with two a shuffle could easily return the same one.
  // Shard 1 of 3 has six of the fixture's 17 tests: positions 1, 4, 7, 10, 13 and 16.
  ASSERT_GT(plain.size(), 2u);
  EXPECT_NE(shuffled, plain);
  std::sort(plain.begin(), plain.end());
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, plain);
}

// Listings are never sharded: a registration step must see every test.
TEST(Distributed, ListingsShowEveryTest) {
  platform::TempDir dir = scratch();
  const std::string status = platform::join_path(dir.path(), "status");
  const std::string whole = run(kFixture, {"--list"}, {}).stdout_bytes;
  const platform::Output sharded =
      run(kFixture, {"--list"}, {{"TEST_TOTAL_SHARDS", "4"}, {"TEST_SHARD_INDEX", "3"}, {"TEST_SHARD_STATUS_FILE", status}});
  EXPECT_EQ(sharded.stdout_bytes, whole);
  EXPECT_EQ(sharded.status.code, 0);
  // The status file tells that a run took part in sharding. A listing ignores the shard settings,
  // so it must leave no file even though the variable names one.
  EXPECT_FALSE(platform::exists(status));
}

// A bad setting must stop the runner before it reports anything: standard output stays empty, the
// status is 101, and standard error names the variable at fault. Falling back to an unsharded run
// would make several machines repeat the whole selection unnoticed.
TEST(Distributed, BadShardSettingsAreFatal) {
  struct Case {
    Env env;
    std::string message;
  };
  // An empty value counts as set and fails as a number, unlike an absent variable, which gets the
  // "set both or neither" message. The index starts at 0, so 3 of 3 is the first value out of
  // range.
  const Case cases[] = {
      {{{"TEST_TOTAL_SHARDS", "two"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `two`, should be a non-negative integer."},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "-1"}},
       "TEST_SHARD_INDEX is `-1`, should be a non-negative integer."},
      {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is ``, should be a non-negative integer."},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}}, "TEST_TOTAL_SHARDS is `0`, should be at least 1."},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (`3`)."},
      {{{"TEST_TOTAL_SHARDS", "3"}}, "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; set both or neither."},
      {{{"TEST_SHARD_INDEX", "0"}}, "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; set both or neither."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const platform::Output out = run(kFixture, {}, c.env);
    EXPECT_EQ(out.status.code, 101);
    EXPECT_EQ(out.stdout_bytes, "");
    EXPECT_EQ(normalise(out.stderr_bytes),
              "\nthread 'main' (ID) panicked at runner/driver/sharding.cpp:L:C:\n" + c.message +
                  "\nnote: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n");
  }
}

// Bazel's --test_filter arrives as TESTBRIDGE_TEST_ONLY: one more name filter beside those of
// the command line, by substring or, with --exact, whole; an empty one filters nothing.
TEST(Distributed, TestFilterOfBazelSelects) {
  struct Case {
    std::string filter;
    std::vector<std::string> args;
    std::string report;
  };
  const std::string summary = "test result: ok. ";
  // The fixture has 17 tests, so the counts in each report add up to 17. The filter and the
  // command line's names select a test that matches either of them: the second case runs one test
  // from each. "passing" is a part of two names but the whole of none, so with --exact it selects
  // nothing.
  const Case cases[] = {
      {"passing", {},
       "\nrunning 2 tests\ntest passing_quiet ... ok\ntest passing_with_output ... ok\n\n" + summary +
           "2 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out; finished in N.NNs\n\n"},
      {"passing_quiet", {"--exact", "ignored_plain"},
       "\nrunning 2 tests\ntest ignored_plain ... ignored\ntest passing_quiet ... ok\n\n" + summary +
           "1 passed; 0 failed; 1 ignored; 0 measured; 15 filtered out; finished in N.NNs\n\n"},
      {"passing", {"--exact"},
       "\nrunning 0 tests\n\n" + summary +
           "0 passed; 0 failed; 0 ignored; 0 measured; 17 filtered out; finished in N.NNs\n\n"},
      {"", {"passing_quiet"},
       "\nrunning 1 test\ntest passing_quiet ... ok\n\n" + summary +
           "1 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; finished in N.NNs\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TESTBRIDGE_TEST_ONLY=" + c.filter);
    std::vector<std::string> args = kOneThread;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const platform::Output out = run(kFixture, args, {{"TESTBRIDGE_TEST_ONLY", c.filter}});
    // Selecting nothing is no failure: the third case runs 0 tests and still exits with 0.
    EXPECT_EQ(out.status.code, 0);
    EXPECT_EQ(normalise(out.stdout_bytes), c.report);
    EXPECT_EQ(out.stderr_bytes, "");
  }
}

// One run: the console shows the pretty report it always shows, and the file receives the
// document that --format junit writes, valid against the schema.
TEST(Distributed, JunitFileBesideThePrettyReport) {
  platform::TempDir dir = scratch();
  const std::string file = platform::join_path(dir.path(), "test.xml");
  // Besides passing tests, the filters ask for failing and ignored ones, so that the two reports
  // are compared on more than the simplest outcome.
  const std::vector<std::string> args = {"--test-threads", "1", "passing", "failing", "ignored", "returns"};
  const platform::Output plain = run(kFixture, args, {});
  const platform::Output both = run(kFixture, args, {{"XML_OUTPUT_FILE", file}});
  std::vector<std::string> junit_args = args;
  junit_args.insert(junit_args.end(), {"-Z", "unstable-options", "--format", "junit"});
  const platform::Output junit = run(kFixture, junit_args, {});

  // The run that writes the file is held to the plain run, not to fixed values: asking for the
  // document may change neither the status nor anything on the console.
  EXPECT_EQ(both.status.code, plain.status.code);
  EXPECT_EQ(normalise(both.stdout_bytes), normalise(plain.stdout_bytes));
  EXPECT_EQ(both.stderr_bytes, plain.stderr_bytes);
  auto document = platform::read_file(file);
  ASSERT_TRUE(document.ok());
  // The documents come from two separate runs whose times differ, so both are normalised before
  // they are compared.
  EXPECT_EQ(normalise(document.value()), normalise(junit.stdout_bytes));
  // No temporary name is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"test.xml"});

  // Without xmllint the schema check is skipped, while the comparisons above still count.
  if (auto xmllint = host_tool({"/usr/bin/xmllint", "/usr/local/bin/xmllint"})) {
    auto checked = platform::Command(*xmllint).args({"--noout", "--schema", E2E_JUNIT_SCHEMA, file}).run();
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked.value().status.code, 0) << checked.value().stderr_bytes;
  }
}

// The folder "missing" is not created beforehand, so the document cannot be opened. The test
// itself still runs and its report says ok, yet the status is 101: a lost document must not look
// like a successful run.
TEST(Distributed, UnwritableJunitFileIsAnOutputError) {
  platform::TempDir dir = scratch();
  const std::string file = platform::join_path(platform::join_path(dir.path(), "missing"), "test.xml");
  const platform::Output out = run(kFixture, {"--test-threads", "1", "passing_quiet"}, {{"XML_OUTPUT_FILE", file}});
  EXPECT_EQ(out.status.code, 101);
  EXPECT_EQ(normalise(out.stdout_bytes),
            "\nrunning 1 test\ntest passing_quiet ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; "
            "16 filtered out; finished in N.NNs\n\n");
  // A missing folder on the way: ENOENT, or ERROR_PATH_NOT_FOUND, described as the system does.
#ifdef _WIN32
  const std::string reason = platform::IoError::from_os(3).debug();
#else
  const std::string reason = platform::IoError::from_os(ENOENT).debug();
#endif
  EXPECT_EQ(out.stderr_bytes, "error: io error when listing tests: " + reason + "\n");
}

}  // namespace
