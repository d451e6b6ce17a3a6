// Checks in threads: a thread of runner::spawn_thread belongs to its test, and so does a plain
// std::thread while its test is the only one running; a failure in either fails that test and
// never ends the process.

#include <atomic>
#include <chrono>
#include <iostream>
#include <span>
#include <thread>

#include "runner/suite.hpp"

INTAKE_TEST(spawned_thread_check) {
  std::thread worker = runner::spawn_thread([] {
    std::cout << "in the spawned thread\n";
    INTAKE_CHECK_EQ(1, 2);
    std::cout << "never printed\n";
  });
  worker.join();
  std::cout << "after the join\n";
}

INTAKE_TEST(spawned_thread_expect) {
  std::thread worker = runner::spawn_thread([] { INTAKE_EXPECT(false, "expected in a spawned thread"); });
  worker.join();
}

// A fatal check cannot end a thread the runner did not start: it is recorded and the thread
// goes on, as after a non-fatal one.
INTAKE_TEST(plain_thread_check) {
  std::thread worker([] {
    INTAKE_CHECK_EQ(3, 4);
    INTAKE_EXPECT_EQ(5, 6);
  });
  worker.join();
}

namespace {

// Two tests that run at once (ignored unless asked for: they need two threads), one of them
// with a plain thread whose check no single test owns.
std::atomic<bool> second_started{false};
std::atomic<bool> first_done{false};

bool wait_for(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return flag.load();
}

}  // namespace

INTAKE_TEST(together_first, runner::ignore) {
  INTAKE_CHECK(wait_for(second_started));
  std::thread worker([] { INTAKE_EXPECT_EQ(9, 10); });
  worker.join();
  first_done = true;
}

INTAKE_TEST(together_second, runner::ignore) {
  second_started = true;
  INTAKE_CHECK(wait_for(first_done));
}

INTAKE_TEST_TABLE(tests);
std::span<const runner::StaticTest* const> threads_table() { return tests; }
