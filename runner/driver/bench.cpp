/*
 * Times a callback by first finding a batch size long enough to measure, then timing 50 such
 * batches and storing the median and spread per call.
 */
#include "runner/bench.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int samples = 50;
// A batch long enough that the clock's resolution does not matter.
constexpr auto batch_floor = std::chrono::milliseconds(1);

}  // namespace

void Bencher::run(void (*call)(void*), void* context) {
  // A single untimed call, which leaves figures_ untouched.
  if (mode_ == Mode::once) {
    call(context);
    return;
  }
  // Grow the batch until it takes at least the floor.
  std::uint64_t iterations = 1;
  for (;;) {
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < iterations; ++i) call(context);
    // A 100 ns call stops at 16384 iterations, about 1.6 ms, as 8192 take only 0.8 ms. The cap of
    // 2^30 ends the doubling for calls too cheap to reach the floor.
    if (Clock::now() - start >= batch_floor || iterations >= (std::uint64_t{1} << 30)) break;
    iterations *= 2;
  }
  std::vector<double> per_iteration;
  per_iteration.reserve(samples);
  for (int s = 0; s < samples; ++s) {
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < iterations; ++i) call(context);
    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    per_iteration.push_back(elapsed / static_cast<double>(iterations));
  }
  std::sort(per_iteration.begin(), per_iteration.end());
  // With 50 samples this averages the sorted entries 24 and 25.
  const double median =
      samples % 2 == 1 ? per_iteration[samples / 2] : (per_iteration[samples / 2 - 1] + per_iteration[samples / 2]) / 2;
  const double spread = per_iteration.back() - per_iteration.front();
  // Adding 0.5 before the truncating cast rounds to the nearest nanosecond: 12.6 becomes 13.
  figures_ = BenchFigures{std::chrono::nanoseconds(static_cast<std::int64_t>(median + 0.5)),
                          std::chrono::nanoseconds(static_cast<std::int64_t>(spread + 0.5))};
}

}  // namespace runner
