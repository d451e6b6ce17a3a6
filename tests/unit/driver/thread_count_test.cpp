/*
 * Checks how INTAKE_TEST_THREADS decides the default thread count, and what is used when it is not
 * set. Each check changes the variable first and then calls read_run_environment again, whose
 * result default_thread_count turns into a number or a TestFailure.
 */
#include "runner/driver/thread_count.hpp"

#include <gtest/gtest.h>

#include "platform/thread.hpp"
#include "runner/cli/run_environment.hpp"
#include "runner/failure.hpp"
#include "test_env.hpp"

namespace {

class ThreadCount : public ::testing::Test {
 protected:
  test_support::EnvGuard env_;
};

TEST_F(ThreadCount, VariableMustBeAPositiveInteger) {
  // Spaces are not trimmed, a sign does not rescue zero, and the last value is above the 64-bit
  // maximum, so it must be refused and not wrapped.
  for (const char* value : {"0", "-2", "x", "", "+0", " 4", "4 ", "99999999999999999999"}) {
    env_.set("INTAKE_TEST_THREADS", value);
#ifdef _WIN32
    // Not on Windows, where the usual ways of setting a variable (the C runtime's, a shell's)
    // unset it for an empty value.
    if (std::string(value).empty()) continue;
#endif
    try {
      runner::default_thread_count(runner::read_run_environment());
      // Does not stop the test, so the remaining values are still tried.
      ADD_FAILURE() << "accepted `" << value << "`";
    } catch (const runner::TestFailure& failure) {
      EXPECT_EQ(failure.message(),
                std::string("INTAKE_TEST_THREADS is `") + value + "`, should be a positive integer.");
    }
  }
}

TEST_F(ThreadCount, VariableValues) {
  env_.set("INTAKE_TEST_THREADS", "+4");
  EXPECT_EQ(runner::default_thread_count(runner::read_run_environment()), 4u);
  env_.set("INTAKE_TEST_THREADS", "007");
  EXPECT_EQ(runner::default_thread_count(runner::read_run_environment()), 7u);
  // This is 2^64 - 1, the largest value 64 bits hold; it is accepted without a cap.
  env_.set("INTAKE_TEST_THREADS", "18446744073709551615");
  EXPECT_EQ(runner::default_thread_count(runner::read_run_environment()), 18446744073709551615u);
}

TEST_F(ThreadCount, HardwareThreadsWithoutTheVariable) {
  // The surrounding environment may already set the variable, which would hide the fallback.
  env_.unset("INTAKE_TEST_THREADS");
  const unsigned hardware = platform::available_parallelism();
  EXPECT_EQ(runner::default_thread_count(runner::read_run_environment()), hardware == 0 ? 1u : hardware);
#ifndef _WIN32
  // A value that is not text counts as unset.
  env_.set("INTAKE_TEST_THREADS", "\xff");
  EXPECT_EQ(runner::default_thread_count(runner::read_run_environment()), hardware == 0 ? 1u : hardware);
#endif
}

}  // namespace
