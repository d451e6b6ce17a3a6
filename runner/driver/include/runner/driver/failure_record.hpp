#pragma once
// What a test records besides the exception that may end it: the failures of its non-fatal
// checks and those of the threads it owns. Shared by the test's worker and the threads it
// starts through spawn_thread, like its capture.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "runner/position.hpp"

namespace runner::detail {

struct FailureRecord : std::enable_shared_from_this<FailureRecord> {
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
  // `record` (never null) is made by whoever starts the test, so that its thread allocates
  // nothing.
  explicit FailureRecordScope(std::shared_ptr<FailureRecord> record);
  FailureRecordScope(const FailureRecordScope&) = delete;
  FailureRecordScope& operator=(const FailureRecordScope&) = delete;
  ~FailureRecordScope();

  // Whether a failure was recorded; if so, `message` becomes the recorded messages followed by
  // its own text, when it had one (a with-message expected failure looks in all of them).
  bool failed(std::string& message);

 private:
  std::shared_ptr<FailureRecord> record_;
  FailureRecord* saved_ = nullptr;
};

// Records a failure that does not end the calling thread (a non-fatal check, or one in a thread
// nobody catches for): the report goes where the thread's output goes, and the test that owns
// the thread fails at its end; with no such test, one test running alone owns it, else the run
// fails.
void record_failure(std::string message, const SourcePosition& where) noexcept;

// Whether a thrown failure is caught on the calling thread: a test's worker, a thread of
// spawn_thread and the main thread catch one; any other thread would end the process with it.
bool failure_is_caught_here() noexcept;

// How many failures no test owned: those of threads the runner did not start, at a moment when
// several tests or none ran. Any makes the run fail.
std::size_t unowned_failures() noexcept;

}  // namespace runner::detail
