#pragma once
// What a test records besides the exception that may end it: the failures of its non-fatal
// checks and those of the threads it owns. Shared by the test's worker and the threads it
// starts through spawn_thread, like its capture.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace runner::detail {

struct FailureRecord {
  std::mutex lock;
  bool failed = false;
  std::string messages;  // the failures' messages in order, one a line

  // The running tests' records, for threads no test started (guarded by the list's own lock).
  FailureRecord* previous = nullptr;
  FailureRecord* next = nullptr;
};

// The record of the test that runs on the calling thread, for as long as the scope lives. While
// it is the only test running, the threads the runner did not start belong to it too.
class FailureRecordScope {
 public:
  FailureRecordScope();
  FailureRecordScope(const FailureRecordScope&) = delete;
  FailureRecordScope& operator=(const FailureRecordScope&) = delete;
  ~FailureRecordScope();

  // Whether a failure was recorded; if so, `message` becomes the recorded messages followed by
  // its own text, when it had one (a with-message expected failure looks in all of them).
  bool failed(std::string& message);

 private:
  std::shared_ptr<FailureRecord> record_;
  std::shared_ptr<FailureRecord> saved_;
};

// How many failures no test owned: those of threads the runner did not start, at a moment when
// several tests or none ran. Any makes the run fail.
std::size_t unowned_failures() noexcept;

}  // namespace runner::detail
