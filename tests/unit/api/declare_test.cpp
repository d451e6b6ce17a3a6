// Declared tests: what the macros record (names, true positions, attributes, callables) and the
// table they make, sorted by name when this file compiles.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runner/bench.hpp"
#include "runner/declare.hpp"
#include "runner/failure.hpp"

namespace declared {

// Declares ten tests with the macros, gathers them into `declared::table`, and checks through
// gtest what was recorded: order, source positions, attributes and callables. The declared bodies
// run only when a gtest test looks one up with `declared_test` and calls it. `events` is the state
// shared between `Fixture`, the body of `with_fixture` and the test that checks their order, which
// clears it first. The position test reads this source file back, so the spelling and layout of
// the declarations are themselves test data.
std::vector<std::string> events;

struct Fixture {
  Fixture() { events.push_back("set up"); }
  ~Fixture() { events.push_back("torn down"); }
  int value = 41;
};

// Declared first although its name sorts last, so a table left in declaration order would fail the
// sorting test.
INTAKE_TEST(zeta_declared_first) {}
INTAKE_TEST(alpha_ignored, runner::ignore) {}
INTAKE_TEST(ignored_with_reason, runner::ignore("why not"), runner::Category::integration) {}
// The expected failure is only recorded with the test: calling the body directly still throws.
INTAKE_TEST(fails_any, runner::should_fail) { runner::fail("any"); }
INTAKE_TEST(fails_with_text, runner::should_fail("the text"), runner::Category::doctest) {}
INTAKE_TEST_RESULT(returns_text) { return "returned text"; }
INTAKE_BENCH(bench_sum) {
  bencher.iter([] { return 1 + 1; });
}
// The macro supplies the name `fixture`. The event is pushed before the failure, so it shows that
// the body got that far.
INTAKE_TEST_FIXTURE(with_fixture, Fixture) {
  events.push_back("body sees " + std::to_string(fixture.value));
  runner::fail("failing inside the fixture");
}
// The given name replaces `renamed` in the table and sorts to the front, since a space comes
// before the `l` of `alpha_ignored`.
INTAKE_TEST(renamed, runner::named("a name with spaces")) {}
  // The two leading spaces put this name at column 15, where an unindented `INTAKE_TEST` has it at
  // 13.
  INTAKE_TEST(indented) {}

INTAKE_TEST_TABLE(table);

}  // namespace declared

namespace {

// Needs the path in `__FILE__` to be readable from the working directory. A file that does not
// open gives an empty vector, which the caller must check.
std::vector<std::string> source_lines() {
  std::ifstream in(__FILE__);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DeclaredTests, TableIsSortedByTheBytesOfTheNames) {
  std::vector<std::string> names;
  for (const runner::StaticTest* test : declared::table) names.emplace_back(test->name);
  EXPECT_EQ(names, (std::vector<std::string>{"a name with spaces", "alpha_ignored", "bench_sum", "fails_any",
                                             "fails_with_text", "ignored_with_reason", "indented", "returns_text",
                                             "with_fixture", "zeta_declared_first"}));
}

TEST(DeclaredTests, PositionIsWhereTheNameStands) {
  const std::vector<std::string> lines = source_lines();
  ASSERT_FALSE(lines.empty()) << __FILE__;
  for (const runner::StaticTest* test : declared::table) {
    const runner::TestEntry entry = runner::to_entry(*test);
    const runner::TestDescriptor& d = entry.desc;
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.source_path, __FILE__);
    EXPECT_EQ(d.end_line, d.start_line);
    // The end column is exclusive and follows the reported name: `renamed` starts at 13 and ends
    // at 13 + 18 = 31, although the word in the source has 7 characters.
    EXPECT_EQ(d.end_col, d.start_col + d.name.size());
    ASSERT_LE(d.start_line, lines.size());
    const std::string& line = lines[d.start_line - 1];
    // The function's name, right after the macro's parenthesis (a renamed test is reported
    // under its given name but stands where its function's name does).
    const std::string function = d.name == "a name with spaces" ? "renamed" : d.name;
    // Fatal because `start_col - 2` is used as an index below and would wrap around for a smaller
    // column.
    ASSERT_GE(d.start_col, 2u);
    EXPECT_EQ(line.substr(d.start_col - 1, function.size()), function);
    EXPECT_EQ(line[d.start_col - 2], '(');
  }
}

TEST(DeclaredTests, AttributesReachTheDescriptor) {
  using Kind = runner::ExpectedFailure::Kind;
  // One row for each declared test, in the table's sorted order, because the loop pairs rows and
  // entries by index.
  const struct {
    const char* name;
    bool ignore;
    std::optional<std::string> ignore_message;
    Kind expected;
    std::string expected_message;
    runner::Category category;
    runner::TestFn::Kind fn;
  } rows[] = {
      {"a name with spaces", false, std::nullopt, Kind::none, "", runner::Category::unit, runner::TestFn::Kind::static_test},
      {"alpha_ignored", true, std::nullopt, Kind::none, "", runner::Category::unit, runner::TestFn::Kind::static_test},
      {"bench_sum", false, std::nullopt, Kind::none, "", runner::Category::unit, runner::TestFn::Kind::static_bench},
      {"fails_any", false, std::nullopt, Kind::any, "", runner::Category::unit, runner::TestFn::Kind::static_test},
      {"fails_with_text", false, std::nullopt, Kind::with_message, "the text", runner::Category::doctest,
       runner::TestFn::Kind::static_test},
      {"ignored_with_reason", true, "why not", Kind::none, "", runner::Category::integration,
       runner::TestFn::Kind::static_test},
      {"indented", false, std::nullopt, Kind::none, "", runner::Category::unit, runner::TestFn::Kind::static_test},
      {"returns_text", false, std::nullopt, Kind::none, "", runner::Category::unit, runner::TestFn::Kind::static_test},
      {"with_fixture", false, std::nullopt, Kind::none, "", runner::Category::unit, runner::TestFn::Kind::static_test},
      {"zeta_declared_first", false, std::nullopt, Kind::none, "", runner::Category::unit,
       runner::TestFn::Kind::static_test},
  };
  ASSERT_EQ(std::size(rows), declared::table.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const runner::TestEntry entry = runner::to_entry(*declared::table[i]);
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(entry.desc.name, rows[i].name);
    EXPECT_EQ(entry.desc.ignore, rows[i].ignore);
    EXPECT_EQ(entry.desc.ignore_message, rows[i].ignore_message);
    EXPECT_EQ(entry.desc.expected_failure.kind, rows[i].expected);
    EXPECT_EQ(entry.desc.expected_failure.message, rows[i].expected_message);
    EXPECT_EQ(entry.desc.category, rows[i].category);
    EXPECT_FALSE(entry.desc.compile_fail);
    EXPECT_FALSE(entry.desc.compile_only);
    EXPECT_EQ(entry.fn.kind, rows[i].fn);
    // Exactly one of the two callables is set: a benchmark has no `static_test`, and a test has no
    // `static_bench`.
    EXPECT_EQ(entry.fn.static_test == nullptr, rows[i].fn == runner::TestFn::Kind::static_bench);
    EXPECT_EQ(entry.fn.static_bench == nullptr, rows[i].fn != runner::TestFn::Kind::static_bench);
  }
}

const runner::StaticTest& declared_test(std::string_view name) {
  for (const runner::StaticTest* test : declared::table) {
    if (test->name == name) return *test;
  }
  // The result is a reference, so an unknown name has to throw; gtest reports the exception as a
  // failure of the calling test.
  throw std::logic_error("no such test");
}

TEST(DeclaredTests, CallablesRunTheBodies) {
  EXPECT_EQ(declared_test("zeta_declared_first").test(), std::nullopt);
  EXPECT_EQ(declared_test("returns_text").test(), runner::TestResult("returned text"));
  runner::Bencher once(runner::Bencher::Mode::once);
  EXPECT_EQ(declared_test("bench_sum").bench(once), std::nullopt);
  EXPECT_THROW(declared_test("fails_any").test(), runner::TestFailure);
}

TEST(DeclaredTests, FixtureIsTornDownAfterAFailingBody) {
  // Drops events left by an earlier run of the fixture, as when gtest repeats the tests in one
  // process.
  declared::events.clear();
  EXPECT_THROW(declared_test("with_fixture").test(), runner::TestFailure);
  EXPECT_EQ(declared::events, (std::vector<std::string>{"set up", "body sees 41", "torn down"}));
}

}  // namespace
