// The checks as a suite sees them: one test per case, each failing in its own way, so that the
// run's failure sections show what every check writes. No table: registration alone runs them.

#include <cstddef>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>

#include "runner/suite.hpp"

namespace {

int throws_runtime() { throw std::runtime_error("boom"); }

}  // namespace

// Non-fatal checks report where they fail and let the test go on to its end.
INTAKE_TEST(expects_go_on) {
  INTAKE_EXPECT(1 + 1 == 3);
  INTAKE_EXPECT_EQ(2, 3, "two is not three");
  INTAKE_EXPECT_NE(4, 4);
  INTAKE_EXPECT_LT(5, 5);
  INTAKE_EXPECT_LE(6, 5);
  INTAKE_EXPECT_GT(5, 6);
  INTAKE_EXPECT_GE(5, 6);
  INTAKE_EXPECT_EQ(7, 7);
  std::cout << "still running\n";
}

// A fatal check after a non-fatal one: both failures, in order.
INTAKE_TEST(expect_then_check) {
  INTAKE_EXPECT_EQ(1, 2);
  INTAKE_CHECK_EQ(3, 4);
  std::cout << "never printed\n";
}

INTAKE_TEST(near_values) {
  const double x = 1.25;
  INTAKE_EXPECT_NEAR(x, 1.0, 0.5);
  INTAKE_EXPECT_NEAR(0.1 + 0.2, 0.3, 1e-9);
  INTAKE_EXPECT_NEAR(x, 1.0, 0.1);
  INTAKE_CHECK_NEAR(10, 13, 2);
}

INTAKE_TEST(c_strings) {
  const std::string owned = "text";
  const char* same = owned.c_str();
  char copy[] = "text";
  const char* null_text = nullptr;
  INTAKE_EXPECT_EQ(same, static_cast<const char*>(copy));
  INTAKE_EXPECT_EQ(same, "text");
  INTAKE_EXPECT_NE(null_text, "text");
  INTAKE_EXPECT_EQ(null_text, static_cast<const char*>(nullptr));
  INTAKE_EXPECT_EQ(same, "other");
  INTAKE_EXPECT_EQ(null_text, "text");
  INTAKE_EXPECT_NE(null_text, nullptr);
  INTAKE_CHECK_EQ(static_cast<const void*>(same), static_cast<const void*>(copy), "addresses differ");
}

// An inner failed check is never the exception the throws check waits for.
INTAKE_TEST(throws_keeps_inner_failure) {
  INTAKE_CHECK_THROWS(throws_runtime());
  INTAKE_CHECK_THROWS_AS(throws_runtime(), std::exception);
  INTAKE_CHECK_THROWS_AS(INTAKE_CHECK_EQ(1, 2), runner::TestFailure);
  INTAKE_CHECK_THROWS_AS(INTAKE_CHECK_EQ(5, 6), std::exception);
}

INTAKE_TEST(throws_any_keeps_inner_failure) { INTAKE_CHECK_THROWS(INTAKE_CHECK_EQ(7, 8)); }

// This file's table, named as another file's is: each file's own (internal linkage), so the two
// never merge into one at link time.
INTAKE_TEST_TABLE(tests);
std::span<const runner::StaticTest* const> checks_table() { return tests; }
