// A second file of the same suite: its tests run with the first file's, with no table to keep.
#include <thread>
#include <vector>

#include "runner/suite.hpp"

INTAKE_TEST(squares_in_threads) {
  std::vector<int> squares(4);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    // A thread of spawn_thread belongs to this test: its output and failed checks are the test's.
    workers.push_back(runner::spawn_thread([&squares, i] { squares[i] = i * i; }));
  }
  for (std::thread& worker : workers) worker.join();
  INTAKE_EXPECT_EQ(squares[3], 9);  // non-fatal: the test goes on, and fails at its end
  INTAKE_EXPECT_NEAR(0.1 + 0.2, 0.3, 1e-12);
}
