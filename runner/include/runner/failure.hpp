#pragma once
// A test fails by throwing TestFailure: the message and the position of the failed check.
// The runner catches it on the test's worker thread and writes the failure report.

#include <exception>
#include <string>

#include "runner/position.hpp"

namespace runner {

class TestFailure : public std::exception {
 public:
  TestFailure(std::string message, SourcePosition where) : message_(std::move(message)), where_(where) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  // Moves the message out, leaving it empty: the runner reports a failure once, and a message
  // that holds a child's whole output is then not held twice.
  std::string take_message() noexcept { return std::move(message_); }
  const SourcePosition& where() const noexcept { return where_; }

 private:
  std::string message_;
  SourcePosition where_;
};

// Ends the calling test with `message` at the caller's position.
[[noreturn]] inline void fail(std::string message, SourcePosition where = SourcePosition::current()) {
  throw TestFailure(std::move(message), where);
}

namespace detail {

// A failed check (INTAKE_CHECK and its kin). On a thread where the runner catches failures (a
// test's worker, a thread of runner::spawn_thread, the main thread) it throws TestFailure. On a
// thread the runner did not start nothing would catch it and the process would end, so there it
// records the failure as a non-fatal check does and returns.
void check_failed(std::string message, SourcePosition where);

// A failed non-fatal check (INTAKE_EXPECT and its kin): writes the failure report and fails the
// test that owns the calling thread, which goes on. A thread the runner did not start belongs
// to the one test that runs; when several or none run, the failure is the whole run's.
void expect_failed(std::string message, SourcePosition where) noexcept;

}  // namespace detail

}  // namespace runner
