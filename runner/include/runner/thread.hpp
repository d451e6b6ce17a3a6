#pragma once
// Starting threads from a test. A thread started through spawn_thread writes into the capture
// buffer of the thread that started it (the test's, while the test runs), so what it prints
// lands in the test's captured output. The buffer is shared, so a thread that outlives its test
// keeps writing into memory that stays valid; its late text is simply not shown.

#include <memory>
#include "runner/position.hpp"
#include <thread>
#include <type_traits>
#include <utility>

namespace runner {

namespace detail {
struct CaptureBuffer;
// The calling thread's capture buffer, or null when its output goes to the real streams.
std::shared_ptr<CaptureBuffer> inherited_capture() noexcept;
// Makes `capture` the calling thread's capture buffer for the rest of its life.
void adopt_capture(std::shared_ptr<CaptureBuffer> capture) noexcept;
// Writes the failure report for the exception being handled; `where` stands in for a position
// when the exception carries none.
void report_escaped_exception(const SourcePosition& where) noexcept;
}  // namespace detail

// Starts `fn` on a new thread that inherits the caller's capture. An exception leaving `fn`
// ends only that thread, with a failure report (it never terminates the process). A stack
// overflow on it is reported as a crash, as one on a test's own thread is.
template <class F>
std::thread spawn_thread(F&& fn, SourcePosition where = SourcePosition::current()) {
  return std::thread([body = std::decay_t<F>(std::forward<F>(fn)), capture = detail::inherited_capture(),
                      where]() mutable {
    detail::adopt_capture(std::move(capture));
    try {
      body();
    } catch (...) {
      detail::report_escaped_exception(where);
    }
  });
}

}  // namespace runner
