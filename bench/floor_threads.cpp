// The floor of a test's run: for each of N items, a bare std::thread is created, hands one
// record back to the main thread through a mutex and a condition variable, and is joined.
// That much any runner with a thread per test must do; the rest is the runner's overhead.
//
//   intake_bench_floor N

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: intake_bench_floor N\n");
    return 2;
  }
  const unsigned long long count = std::strtoull(argv[1], nullptr, 10);
  std::mutex lock;
  std::condition_variable ready;
  unsigned long long handed = 0;
  for (unsigned long long i = 0; i < count; ++i) {
    std::thread worker([&] {
      {
        std::lock_guard<std::mutex> guard(lock);
        ++handed;
      }
      ready.notify_one();
    });
    {
      std::unique_lock<std::mutex> guard(lock);
      ready.wait(guard, [&] { return handed == i + 1; });
    }
    worker.join();
  }
  return handed == count ? 0 : 1;
}
