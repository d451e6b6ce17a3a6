/*
 * One check runs on a second thread, joined before returning; another covers two string types.
 */
#include <string>
#include <thread>

#include "runner/suite.hpp"

INTAKE_TEST(counts_in_a_thread) {
  std::thread counter = runner::spawn_thread([] { INTAKE_CHECK_EQ(std::string("a") + "b", "ab"); });
  counter.join();
}

INTAKE_TEST_TYPES(starts_empty, T, std::string, std::wstring) { INTAKE_CHECK(T{}.empty()); }
