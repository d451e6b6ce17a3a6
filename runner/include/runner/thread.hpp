#pragma once
// Starting threads from a test. A thread started through spawn_thread belongs to the test that
// started it: it writes into the test's capture buffer, so what it prints lands in the test's
// captured output, and a check that fails in it (or any exception that leaves it) fails that
// test. The buffer is shared, so a thread that outlives its test keeps writing into memory that
// stays valid; its late text is simply not shown.

#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "runner/position.hpp"

namespace runner {

namespace detail {
struct CaptureBuffer;
struct FailureRecord;
// The calling thread's capture buffer, or null when its output goes to the real streams.
std::shared_ptr<CaptureBuffer> inherited_capture() noexcept;
// Makes `capture` the calling thread's capture buffer for the rest of its life.
void adopt_capture(std::shared_ptr<CaptureBuffer> capture) noexcept;
// The record of failures of the test that owns the calling thread, or null.
std::shared_ptr<FailureRecord> inherited_record() noexcept;
// Makes the calling thread belong to the test of `record` for the rest of its life.
void adopt_record(std::shared_ptr<FailureRecord> record) noexcept;
// Writes the failure report for the exception being handled and fails the test that owns the
// calling thread; `where` stands in for a position when the exception carries none.
void fail_with_escaped_exception(const SourcePosition& where) noexcept;
}  // namespace detail

// Starts `fn` on a new thread that inherits the caller's capture and test. An exception leaving
// `fn` (a failed check among them) ends only that thread, with a failure report, and fails the
// test; it never terminates the process. A stack overflow on it is reported as a crash, as one
// on a test's own thread is.
template <class F>
std::thread spawn_thread(F&& fn, SourcePosition where = SourcePosition::current()) {
  return std::thread([body = std::decay_t<F>(std::forward<F>(fn)), capture = detail::inherited_capture(),
                      record = detail::inherited_record(), where]() mutable {
    detail::adopt_capture(std::move(capture));
    detail::adopt_record(std::move(record));
    try {
      body();
    } catch (...) {
      detail::fail_with_escaped_exception(where);
    }
  });
}

}  // namespace runner
