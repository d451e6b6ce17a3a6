// The public checks: each failure's whole message, and the position of the check that failed.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "runner/check.hpp"
#include "runner/dynamic.hpp"

namespace {

// Unequal even to itself and without operator<<: an equality check on it fails and has to print a
// placeholder for both sides.
struct Opaque {
  bool operator==(const Opaque&) const { return false; }
};

// Colour{4} is a valid value although no enumerator names it. The checks show both sides as
// numbers.
enum class Colour { red = 3 };

// A result type of the kind a suite unwraps: a value or an error.
struct Outcome {
  // The alternative held decides: index 0, the int, is a value, index 1 an error. Reading the
  // other one makes std::get throw.
  std::variant<int, std::string> held;
  explicit operator bool() const { return held.index() == 0; }
  int value() const { return std::get<0>(held); }
  const std::string& error() const { return std::get<1>(held); }
};

int throws_runtime() { throw std::runtime_error("boom"); }
// An int is no std::exception, so there is no what() to quote and the message can only speak of
// another type.
int throws_int() { throw 7; }
int returns_one() { return 1; }

// One row of the table below: the check wrapped in a callable, so that the loop can run it inside
// its own try block.
struct Case {
  std::function<void()> check;
  // Taken with __LINE__ in the row, which must therefore stand on the same source line as the
  // check. Only the message may go on to the next line.
  std::uint_least32_t line;  // where the check stands
  const char* message;       // nullptr: the check passes
};

TEST(Checks, FailuresShowTheirValuesAtTheirPosition) {
  // The messages quote the checks' expressions as written, so renaming a local changes the
  // expected texts too.
  const int one = 1;
  const int two = 2;
  // Unsigned on purpose of the signedness rows: a plain `three < -1` would convert -1 to the
  // largest unsigned value and be true.
  const unsigned three = 3;
  const std::string text = "text";
  const Case cases[] = {
      {[&] { INTAKE_CHECK(one == two); }, __LINE__, "assertion failed: one == two"},
      {[&] { INTAKE_CHECK(one == two, "one is not " + std::to_string(two)); }, __LINE__, "one is not 2"},
      {[&] { INTAKE_CHECK(one == 1); }, __LINE__, nullptr},
      {[&] { INTAKE_CHECK_EQ(one, two); }, __LINE__, "assertion failed: one == two\n  left: 1\n right: 2"},
      {[&] { INTAKE_CHECK_EQ(one, 1); }, __LINE__, nullptr},
      {[&] { INTAKE_CHECK_NE(one, 1); }, __LINE__, "assertion failed: one != 1\n  left: 1\n right: 1"},
      {[&] { INTAKE_CHECK_LT(two, one); }, __LINE__, "assertion failed: two < one\n  left: 2\n right: 1"},
      {[&] { INTAKE_CHECK_LE(two, one); }, __LINE__, "assertion failed: two <= one\n  left: 2\n right: 1"},
      {[&] { INTAKE_CHECK_GT(one, two); }, __LINE__, "assertion failed: one > two\n  left: 1\n right: 2"},
      {[&] { INTAKE_CHECK_GE(one, two); }, __LINE__, "assertion failed: one >= two\n  left: 1\n right: 2"},
      {[&] { INTAKE_CHECK_GE(two, two); }, __LINE__, nullptr},
      // Integers compare by value whatever their signedness: 3 is not below -1.
      {[&] { INTAKE_CHECK_LT(three, -1); }, __LINE__, "assertion failed: three < -1\n  left: 3\n right: -1"},
      {[&] { INTAKE_CHECK_GT(three, -1); }, __LINE__, nullptr},
      {[&] { INTAKE_CHECK_EQ(text, "other", "the text changed"); }, __LINE__,
       "the text changed\n  left: \"text\"\n right: \"other\""},
      {[&] { INTAKE_CHECK_EQ('a', 'b'); }, __LINE__, "assertion failed: 'a' == 'b'\n  left: 'a'\n right: 'b'"},
      {[&] { INTAKE_CHECK_EQ(one == 1, false); }, __LINE__,
       "assertion failed: one == 1 == false\n  left: true\n right: false"},
      {[&] { INTAKE_CHECK_EQ(Colour::red, Colour{4}); }, __LINE__,
       "assertion failed: Colour::red == Colour{4}\n  left: 3\n right: 4"},
      {[&] { INTAKE_CHECK_EQ(Opaque{}, Opaque{}); }, __LINE__,
       "assertion failed: Opaque{} == Opaque{}\n  left: <value without operator<<>\n right: <value without operator<<>"},
      {[&] { INTAKE_CHECK_THROWS(returns_one()); }, __LINE__,
       "expected returns_one() to throw an exception; it did not throw"},
      {[&] { INTAKE_CHECK_THROWS(throws_int()); }, __LINE__, nullptr},
      {[&] { INTAKE_CHECK_THROWS_AS(throws_runtime(), std::runtime_error); }, __LINE__, nullptr},
      {[&] { INTAKE_CHECK_THROWS_AS(throws_runtime(), std::logic_error); }, __LINE__,
       "expected throws_runtime() to throw std::logic_error; it threw an exception that says: boom"},
      {[&] { INTAKE_CHECK_THROWS_AS(throws_int(), std::logic_error); }, __LINE__,
       "expected throws_int() to throw std::logic_error; it threw an exception of another type"},
      {[&] { INTAKE_CHECK_THROWS_AS(returns_one(), std::logic_error); }, __LINE__,
       "expected returns_one() to throw std::logic_error; it did not throw"},
      {[&] { INTAKE_CHECK_EQ(INTAKE_UNWRAP(std::optional<int>(4)), 4); }, __LINE__, nullptr},
      {[&] { static_cast<void>(INTAKE_UNWRAP(std::optional<int>())); }, __LINE__,
       "expected a value from std::optional<int>(); got none"},
      {[&] { INTAKE_CHECK_EQ(INTAKE_UNWRAP(Outcome{5}), 5); }, __LINE__, nullptr},
      {[&] { static_cast<void>(INTAKE_UNWRAP(Outcome{std::string("no such file")})); }, __LINE__,
       "expected a value from Outcome{std::string(\"no such file\")}; got the error \"no such file\""},
  };
  for (const Case& c : cases) {
    // Names the failing row by its source line, since the rows have no names.
    SCOPED_TRACE(c.line);
    try {
      c.check();
      // Reached only when nothing was thrown, which is right just for the rows without a message.
      EXPECT_EQ(c.message, nullptr) << "the check passed";
    } catch (const runner::TestFailure& failure) {
      // Must end the test here: the next comparison would build on a null pointer. The text
      // printed is that of the unexpected failure.
      ASSERT_NE(c.message, nullptr) << failure.message();
      EXPECT_EQ(failure.message(), c.message);
      EXPECT_EQ(failure.where().line(), c.line);
      // One side is a std::string so that the characters are compared. With two `const char*`
      // EXPECT_EQ would compare addresses.
      EXPECT_EQ(failure.where().file_name(), std::string(__FILE__));
      EXPECT_GT(failure.where().column(), 0u);
    }
  }
}

// A check's position is the check's own, not that of a helper it calls.
TEST(Checks, PositionIsTheCheckNotItsHelper) {
  // The check has to stay exactly two lines below this one, as the `+ 2` in the handler counts on
  // it. Put nothing between them.
  const auto here = runner::SourcePosition::current();
  try {
    INTAKE_CHECK_EQ(1, 2);
  } catch (const runner::TestFailure& failure) {
    EXPECT_EQ(failure.where().line(), here.line() + 2);
  }
}

TEST(MadeTests, ParametrisedRowsBecomeNamedTests) {
  struct Row {
    const char* name;
    int value;
  };
  const Row rows[] = {{"first", 1}, {"second", 2}};
  std::vector<int> seen;
  // The call to parametrised must start on the very next line: both made tests are expected to
  // carry that line as their start.
  const auto line = runner::SourcePosition::current().line() + 1;
  auto tests = runner::parametrised("rows", rows, [&](const Row& row) { seen.push_back(row.value); });
  // Fatal, because the lines after it index the entries.
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0].desc.name, "rows::first");
  EXPECT_EQ(tests[1].desc.name, "rows::second");
  for (auto& test : tests) {
    EXPECT_EQ(test.fn.kind, runner::TestFn::Kind::dynamic_test);
    EXPECT_EQ(test.desc.start_line, line);
    EXPECT_EQ(test.desc.source_path, __FILE__);
    // Runs the row's body, which adds to `seen`; nullopt is the result of a body that returns
    // nothing and does not fail.
    EXPECT_EQ(test.fn.dynamic_test(), std::nullopt);
  }
  // Each body received its own row, once and in the order of the rows.
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  // Rows without a name are named by their value, or by their number when they do not print.
  const int numbers[] = {7, 8};
  const auto by_value = runner::parametrised("n", numbers, [](int) {});
  EXPECT_EQ(by_value[1].desc.name, "n::8");
  // Neither a name nor printable, so the number is used. It counts from 0, which makes the second
  // row "o::1".
  const Opaque opaque[] = {{}, {}};
  const auto by_number = runner::parametrised("o", opaque, [](const Opaque&) {});
  EXPECT_EQ(by_number[1].desc.name, "o::1");
}

// Byte order puts capitals first: 'B' is 66, 'a' 97 and 'b' 98, so the entries made as b, B, a
// come out as B, a, b.
TEST(MadeTests, TablesPutTogetherAreInByteOrder) {
  std::vector<runner::TestEntry> made;
  made.push_back(runner::dynamic_test("b", [] {}));
  made.push_back(runner::dynamic_test("B", [] {}));
  made.push_back(runner::dynamic_test("a", [] { return runner::TestResult("text"); }));
  const auto table = runner::in_table_order({}, std::move(made));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].desc.name, "B");
  EXPECT_EQ(table[1].desc.name, "a");
  EXPECT_EQ(table[2].desc.name, "b");
  // The body moved along with its name when the entries were sorted, and a result that it returns
  // comes back unchanged.
  EXPECT_EQ(table[1].fn.dynamic_test(), runner::TestResult("text"));
}

}  // namespace
