#include "runner/driver/worker.hpp"

#include <utility>

#include "platform/crash.hpp"
#include "platform/thread.hpp"
#include "runner/bench.hpp"
#include "runner/driver/descriptor_capture.hpp"
#include "runner/driver/failure_record.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/isolation.hpp"
#include "runner/driver/output_routing.hpp"
#include "runner/driver/thread_state.hpp"

namespace runner::detail {

void Channel::send(Finished&& finished) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(finished));
  }
  ready_.notify_one();
}

Finished Channel::pop_front() {
  Finished front = std::move(queue_[head_]);
  if (++head_ == queue_.size()) {
    queue_.clear();  // keeps the capacity: no allocation per test once warmed up
    head_ = 0;
  }
  return front;
}

Finished Channel::receive() {
  std::unique_lock<std::mutex> guard(lock_);
  ready_.wait(guard, [&] { return head_ < queue_.size(); });
  return pop_front();
}

std::optional<Finished> Channel::receive_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!ready_.wait_until(guard, deadline, [&] { return head_ < queue_.size(); })) return std::nullopt;
  return pop_front();
}

namespace {

TestOutcome failed_with(std::string message) {
  TestOutcome outcome;
  outcome.kind = TestOutcome::Kind::failed_with_message;
  outcome.message = std::move(message);
  return outcome;
}

// Calls a plain test (or a benchmark run once as a test) and says how it ended; the report of a
// failure or of a returned error text goes through the thread's routing, into the capture
// buffer when there is one.
TestEnd call_test(const TestEntry& entry, std::shared_ptr<FailureRecord> record, std::string& message,
                  Bencher* bencher) {
  // The failures of the test's non-fatal checks and of its threads, which end it failed.
  FailureRecordScope recorded(std::move(record));
  try {
    TestResult result;
    switch (entry.fn.kind) {
      case TestFn::Kind::static_test: result = entry.fn.static_test(); break;
      case TestFn::Kind::dynamic_test: result = entry.fn.dynamic_test(); break;
      case TestFn::Kind::static_bench:
      case TestFn::Kind::static_bench_as_test: {
        Bencher once(Bencher::Mode::once);
        result = entry.fn.static_bench(bencher != nullptr ? *bencher : once);
        break;
      }
      case TestFn::Kind::dynamic_bench:
      case TestFn::Kind::dynamic_bench_as_test: {
        Bencher once(Bencher::Mode::once);
        result = entry.fn.dynamic_bench(bencher != nullptr ? *bencher : once);
        break;
      }
    }
    flush_test_streams();
    if (!result) return recorded.failed(message) ? TestEnd::failure : TestEnd::success;
    // The returned text is the reason the test failed: reported as a failure is, at the test's
    // declaration, so it shows wherever the captured output does.
    write_failure_report(*result, FailureSite::of(entry.desc));
    message = std::move(*result);
    return TestEnd::error_text;
  } catch (...) {
    flush_test_streams();
    ExceptionReport report = describe_current_exception();
    // What the test wrote below the runtime's streams comes before its failure report.
    if (DescriptorCapture* descriptors = DescriptorCapture::active()) descriptors->settle();
    write_failure_report(report.message, report.has_site ? FailureSite::of(report.site) : FailureSite::of(entry.desc));
    message = std::move(report.message);
    recorded.failed(message);
    return TestEnd::failure;
  }
}

// The test's capture buffer: the one the driver made for it, or a fresh one; null without
// capture.
std::shared_ptr<CaptureBuffer> capture_of(const RunShared& shared, std::size_t index) {
  if (!shared.capture) return nullptr;
  if (index < shared.captures.size() && shared.captures[index]) return shared.captures[index];
  return std::make_shared<CaptureBuffer>();
}

// The test's failure record: the one the driver made for it, or a fresh one.
std::shared_ptr<FailureRecord> record_of(const RunShared& shared, std::size_t index) {
  if (index < shared.records.size() && shared.records[index]) return shared.records[index];
  return std::make_shared<FailureRecord>();
}

// Routes the calling thread's output into the test's buffer while it lives, then puts back what
// the thread had (the driver's thread, in the would-block fallback, has its own state).
class CaptureScope {
 public:
  // Null: no capture.
  explicit CaptureScope(std::shared_ptr<CaptureBuffer> buffer) : buffer_(std::move(buffer)) {
    if (!buffer_) return;
    saved_ = std::exchange(this_thread_state().capture, buffer_.get());
    active_ = true;
    descriptors_ = DescriptorCapture::active();
    if (descriptors_ != nullptr) descriptors_->test_started(*buffer_);
  }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  ~CaptureScope() { stop(); }

  void stop() noexcept {
    if (!active_) return;
    if (descriptors_ != nullptr) descriptors_->test_ended(*buffer_);
    this_thread_state().capture = saved_;
    active_ = false;
  }
  std::string take() { return buffer_ ? take_capture(*buffer_) : std::string(); }

 private:
  std::shared_ptr<CaptureBuffer> buffer_;
  CaptureBuffer* saved_ = nullptr;
  DescriptorCapture* descriptors_ = nullptr;
  bool active_ = false;
};

}  // namespace

TestOutcome compute_outcome(const TestDescriptor& desc, TestEnd end, std::string_view message,
                            std::optional<Duration> exec_time, const std::optional<TimeLimits>& limits) {
  TestOutcome outcome;
  switch (desc.expected_failure.kind) {
    case ExpectedFailure::Kind::none:
      outcome.kind = end == TestEnd::success ? TestOutcome::Kind::ok : TestOutcome::Kind::failed;
      break;
    case ExpectedFailure::Kind::any:
      if (end == TestEnd::success) return failed_with("test did not fail as expected");
      outcome.kind = TestOutcome::Kind::ok;
      break;
    case ExpectedFailure::Kind::with_message: {
      if (end == TestEnd::success) return failed_with("test did not fail as expected");
      const std::string& expected = desc.expected_failure.message;
      if (message.find(expected) == std::string_view::npos) {
        return failed_with("failure message did not contain the expected text\n  failure message: `" +
                           std::string(message) + "`\n  expected text: `" + expected + "`");
      }
      outcome.kind = TestOutcome::Kind::ok;
      break;
    }
  }
  if (outcome.kind == TestOutcome::Kind::ok && limits && limits->ensure_time && exec_time &&
      *exec_time >= threshold_for(*limits, desc.category).critical) {
    outcome.kind = TestOutcome::Kind::timed_out;
  }
  return outcome;
}

Finished run_test_here(const RunShared& shared, std::size_t index) {
  const TestEntry& entry = shared.entries[index];
  Finished finished;
  finished.index = index;

  CaptureScope capture(capture_of(shared, index));
  std::string message;
  TestEnd end;
  {
    const InFlightMark in_flight(shared.in_flight.get(), index, entry.desc);
    const auto start = std::chrono::steady_clock::now();
    end = call_test(entry, record_of(shared, index), message, nullptr);
    finished.took = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
    if (shared.time_limits) finished.exec_time = finished.took;
  }
  capture.stop();

  finished.outcome = compute_outcome(entry.desc, end, message, finished.exec_time, shared.time_limits);
  finished.captured = capture.take();
  return finished;
}

Finished run_benchmark_here(const RunShared& shared, std::size_t index) {
  const TestEntry& entry = shared.entries[index];
  Finished finished;
  finished.index = index;

  CaptureScope capture(capture_of(shared, index));
  Bencher bencher(Bencher::Mode::measure);
  std::string message;
  TestEnd end;
  {
    const InFlightMark in_flight(shared.in_flight.get(), index, entry.desc);
    end = call_test(entry, record_of(shared, index), message, &bencher);
  }
  capture.stop();

  if (end == TestEnd::success) {
    finished.outcome.kind = TestOutcome::Kind::measured;
    if (const auto& figures = bencher.figures()) {
      finished.outcome.bench.median = figures->median;
      finished.outcome.bench.spread = figures->spread;
    }
  } else {
    finished.outcome.kind = TestOutcome::Kind::failed;
  }
  finished.captured = capture.take();
  return finished;
}

void WorkerTask::operator()() noexcept {
  RunShared& run = *shared;
  const TestDescriptor& desc = run.entries[index].desc;
  platform::set_current_thread_os_name(desc.name);
  // A stack overflow in the test must still find stack to report itself on.
  const platform::CrashStack overflow_stack(crash_stack);
  this_thread_state().name = desc.name;
  try {
    run.channel.send(run.isolation ? run_test_in_child(run, index) : run_test_here(run, index));
  } catch (...) {
    // The runner's own work failed (memory ran out): the driver must still hear of the test,
    // or it would wait for it for ever.
    write_failure_report(describe_current_exception().message, FailureSite::of(SourcePosition::current()));
    Finished failed;
    failed.index = index;
    failed.outcome.kind = TestOutcome::Kind::failed;
    try {
      run.channel.send(std::move(failed));
    } catch (...) {
    }
  }
}

}  // namespace runner::detail
