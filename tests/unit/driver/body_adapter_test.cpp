/*
 * Checks how run_body turns the end of a test body into a result: returning nothing or 0 gives
 * nullopt, 3 gives a message with that code, and a thrown failure passes through.
 */
#include <gtest/gtest.h>

#include "runner/failure.hpp"
#include "runner/test.hpp"

namespace {

int calls = 0;
void returns_nothing() { ++calls; }
int returns_zero() { return 0; }
int returns_three() { return 3; }
void fails() { runner::fail("body failed"); }

TEST(BodyAdapter, TerminationCodes) {
  EXPECT_EQ(runner::run_body<&returns_nothing>(), std::nullopt);
  // A void body leaves no other sign that it ran.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(runner::run_body<&returns_zero>(), std::nullopt);
  EXPECT_EQ(runner::run_body<&returns_three>(),
            "the test returned a termination value with a non-zero status code (3) which indicates a failure");
  // A failing body never returns through the adapter.
  EXPECT_THROW(runner::run_body<&fails>(), runner::TestFailure);
}

}  // namespace
