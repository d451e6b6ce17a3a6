#pragma once
// Running one test: the worker thread's side of a run, and the channel that brings each
// completed test back to the driver.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/cli/options.hpp"
#include "runner/driver/in_flight.hpp"
#include "runner/model/outcome.hpp"
#include "runner/test.hpp"

namespace runner::detail {

struct CaptureBuffer;
struct FailureRecord;
struct Isolation;

// A completed-test record. The descriptor is not copied: the driver looks it up by index.
struct Finished {
  std::size_t index = 0;
  TestOutcome outcome;
  std::optional<Duration> exec_time;  // for the report, with its time limits
  Duration took{};                    // always, for the history of runs
  std::string captured;
  // Not a test's record: an interrupt (the signal's name) asks the driver to end the run.
  std::optional<std::string> interrupt;
};

// Many senders, one receiver. A sender never waits for the receiver, and one that sends after
// the receiver has stopped listening only fills a queue nobody reads.
class Channel {
 public:
  void send(Finished&& finished);
  Finished receive();
  // Nothing when the deadline passes first.
  std::optional<Finished> receive_until(std::chrono::steady_clock::time_point deadline);

 private:
  Finished pop_front();

  std::mutex lock_;
  std::condition_variable ready_;
  std::vector<Finished> queue_;
  std::size_t head_ = 0;
};

// What the driver shares with its workers. Owned jointly, so a worker abandoned by fail-fast
// or an output error still finds its test, its settings and the channel alive.
struct RunShared {
  std::vector<TestEntry> entries;  // the selected entries; a record's index points in here
  bool capture = true;
  std::optional<TimeLimits> time_limits;
  Channel channel;
  // Which entries are in flight, for whatever ends the run early; null: nobody watches.
  std::unique_ptr<InFlightTable> in_flight;
  // By index, made by the driver before the test starts, so that it can read what a test wrote
  // so far; a missing one is made by the worker.
  std::vector<std::shared_ptr<CaptureBuffer>> captures;
  // By index, made by the driver too, so that a worker allocates nothing of its own (a thread's
  // first allocation costs it an allocator cache, made and torn down with it); a missing one is
  // made by the worker.
  std::vector<std::shared_ptr<FailureRecord>> records;
  // Set when each test runs in a process of its own.
  std::unique_ptr<Isolation> isolation;
};

// The body of a test's own worker thread.
struct WorkerTask {
  std::shared_ptr<RunShared> shared;
  std::size_t index = 0;
  void* crash_stack = nullptr;  // lent by the driver (platform::CrashStacks); null: the worker makes one

  void operator()() noexcept;
};

// How a test's callable ended.
enum class TestEnd : std::uint8_t { success, error_text, failure };

// Running a test's body on the calling thread: capture, time, call, outcome.
Finished run_test_here(const RunShared& shared, std::size_t index);
// A benchmark entry, measured on the calling thread.
Finished run_benchmark_here(const RunShared& shared, std::size_t index);

// The outcome of a test from how its callable ended. `message` is the error text or the
// failure's message (used by expected failures).
TestOutcome compute_outcome(const TestDescriptor& desc, TestEnd end, std::string_view message,
                            std::optional<Duration> exec_time, const std::optional<TimeLimits>& limits);

}  // namespace runner::detail
