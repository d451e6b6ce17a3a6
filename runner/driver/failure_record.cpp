// Failures that do not end a test at once: non-fatal checks, and checks in threads. Each goes to
// the test that owns the thread it happens on, whose end it turns into a failure.

#include "runner/driver/failure_record.hpp"

#include <utility>

#include "runner/driver/failure_report.hpp"
#include "runner/driver/thread_state.hpp"

namespace runner::detail {

namespace {

// The records of the running tests, linked through themselves: nothing to allocate, nothing to
// destroy at exit while abandoned workers may still look.
std::mutex running_lock;
constinit FailureRecord* running_first = nullptr;
constinit std::size_t running_count = 0;

constinit std::atomic<std::size_t> unowned{0};

void mark(FailureRecord& record, const std::string& message) {
  std::lock_guard<std::mutex> guard(record.lock);
  if (record.failed) record.messages += '\n';
  record.messages += message;
  record.failed = true;
}

}  // namespace

FailureRecordScope::FailureRecordScope(std::shared_ptr<FailureRecord> record) : record_(std::move(record)) {
  saved_ = std::exchange(this_thread_state().record, record_.get());
  std::lock_guard<std::mutex> guard(running_lock);
  record_->next = running_first;
  if (running_first != nullptr) running_first->previous = record_.get();
  running_first = record_.get();
  ++running_count;
}

FailureRecordScope::~FailureRecordScope() {
  {
    std::lock_guard<std::mutex> guard(running_lock);
    if (record_->previous != nullptr) record_->previous->next = record_->next;
    if (record_->next != nullptr) record_->next->previous = record_->previous;
    if (running_first == record_.get()) running_first = record_->next;
    --running_count;
  }
  this_thread_state().record = saved_;
}

bool FailureRecordScope::failed(std::string& message) {
  std::lock_guard<std::mutex> guard(record_->lock);
  if (!record_->failed) return false;
  message = message.empty() ? record_->messages : record_->messages + "\n" + message;
  return true;
}

std::size_t unowned_failures() noexcept { return unowned.load(std::memory_order_relaxed); }

// The report goes where the thread's output goes: into its test's capture, or for a thread the
// runner did not start, the way of its raw writes (the one running test's capture, or standard
// error). Then the owner is marked: the thread's own test, else the one test that runs.
void record_failure(std::string message, const SourcePosition& where) noexcept {
  try {
    if (FailureRecord* own = this_thread_state().record) {
      write_failure_report(message, FailureSite::of(where));
      mark(*own, message);
      return;
    }
    {
      std::lock_guard<std::mutex> guard(running_lock);
      if (running_count == 1) {
        write_failure_report(message, FailureSite::of(where));
        mark(*running_first, message);
        return;
      }
    }
    unowned.fetch_add(1, std::memory_order_relaxed);
    write_failure_report(message + "\nnote: no single test was running to own this thread, so the run fails",
                         FailureSite::of(where));
  } catch (...) {
    // No memory left to report it: the count still fails the run.
    unowned.fetch_add(1, std::memory_order_relaxed);
  }
}

// A failure may be thrown where something catches it: a test's worker, a thread of
// spawn_thread (both have a test's record) and the main thread, whose caller is the suite's.
bool failure_is_caught_here() noexcept {
  const ThreadState& state = this_thread_state();
  return state.record != nullptr || state.test != nullptr || on_main_thread();
}

}  // namespace runner::detail
