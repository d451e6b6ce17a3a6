#include <gtest/gtest.h>

#include "env_helpers.hpp"
#include "platform/thread.hpp"
#include "runner/driver/thread_count.hpp"
#include "runner/failure.hpp"

namespace {

class ThreadCount : public ::testing::Test {
 protected:
  void TearDown() override { driver_test::unset_env("INTAKE_TEST_THREADS"); }
};

TEST_F(ThreadCount, VariableMustBeAPositiveInteger) {
  for (const char* value : {"0", "-2", "x", "", "+0", " 4", "4 ", "99999999999999999999"}) {
    driver_test::set_env("INTAKE_TEST_THREADS", value);
#ifdef _WIN32
    // An empty value unsets a variable on Windows.
    if (std::string(value).empty()) continue;
#endif
    try {
      runner::default_thread_count();
      ADD_FAILURE() << "accepted `" << value << "`";
    } catch (const runner::TestFailure& failure) {
      EXPECT_EQ(failure.message(), std::string("INTAKE_TEST_THREADS is `") + value + "`, should be a positive integer.");
    }
  }
}

TEST_F(ThreadCount, VariableValues) {
  driver_test::set_env("INTAKE_TEST_THREADS", "+4");
  EXPECT_EQ(runner::default_thread_count(), 4u);
  driver_test::set_env("INTAKE_TEST_THREADS", "007");
  EXPECT_EQ(runner::default_thread_count(), 7u);
  driver_test::set_env("INTAKE_TEST_THREADS", "18446744073709551615");
  EXPECT_EQ(runner::default_thread_count(), 18446744073709551615u);
}

TEST_F(ThreadCount, HardwareThreadsWithoutTheVariable) {
  driver_test::unset_env("INTAKE_TEST_THREADS");
  const unsigned hardware = platform::available_parallelism();
  EXPECT_EQ(runner::default_thread_count(), hardware == 0 ? 1u : hardware);
#ifndef _WIN32
  // A value that is not text counts as unset.
  driver_test::set_env("INTAKE_TEST_THREADS", "\xff");
  EXPECT_EQ(runner::default_thread_count(), hardware == 0 ? 1u : hardware);
#endif
}

}  // namespace
