// What the public headers call into the runner for: a failed check (runner/failure.hpp) and a
// thread started by spawn_thread taking on its test's capture and record (runner/thread.hpp).
// The state itself is the driver's: the calling thread's (thread_state.hpp) and the failures
// of the tests in flight (failure_record.hpp).

#include <memory>
#include <string>
#include <utility>

#include "platform/crash.hpp"
#include "runner/driver/failure_record.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/failure.hpp"
#include "runner/thread.hpp"

namespace runner::detail {

void check_failed(std::string message, SourcePosition where) {
  if (failure_is_caught_here()) throw TestFailure(std::move(message), where);
  record_failure(std::move(message), where);
}

void expect_failed(std::string message, SourcePosition where) noexcept { record_failure(std::move(message), where); }

namespace {

// What a spawned thread adopts lives as long as the thread: destroyed at its exit, after the
// thread_local objects its body made (which may still write in their destructors).
thread_local std::shared_ptr<CaptureBuffer> adopted_capture;
thread_local std::shared_ptr<FailureRecord> adopted_record;

}  // namespace

std::shared_ptr<CaptureBuffer> inherited_capture() noexcept {
  CaptureBuffer* capture = this_thread_state().capture;
  return capture != nullptr ? capture->shared_from_this() : nullptr;
}

void adopt_capture(std::shared_ptr<CaptureBuffer> capture) noexcept {
  thread_local const platform::CrashStack crash_stack;  // a spawned thread's overflow is a crash it reports
  this_thread_state().capture = capture.get();
  adopted_capture = std::move(capture);
}

std::shared_ptr<FailureRecord> inherited_record() noexcept {
  FailureRecord* record = this_thread_state().record;
  return record != nullptr ? record->shared_from_this() : nullptr;
}

void adopt_record(std::shared_ptr<FailureRecord> record) noexcept {
  this_thread_state().record = record.get();
  adopted_record = std::move(record);
}

void fail_with_escaped_exception(const SourcePosition& where) noexcept {
  ExceptionReport report = describe_current_exception();
  record_failure(std::move(report.message), report.has_site ? report.site : where);
}

}  // namespace runner::detail
