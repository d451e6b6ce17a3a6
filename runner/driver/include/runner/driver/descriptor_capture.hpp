#pragma once
// Capture below the runtime's streams. During a captured run, descriptors 1 and 2 lead into a
// pipe that one reader thread drains, so what a test writes past std::cout (printf, a raw
// write, a child process, a thread it started without spawn_thread) never reaches the report.
// Nobody can tell which thread wrote a byte into the pipe, so the bytes go to the running
// test's capture while exactly one test runs (always so with one thread), and to the real
// standard error otherwise, after one notice a run that says so.
//
// Ordered, for runs that never have two tests in flight (one thread, or one test selected, as
// CTest runs each): the C library's standard output is unbuffered, and before the running
// test's threads append what they write through the runtime's streams to its capture, what the
// pipe holds is read into it, so the capture holds everything the test wrote, by every route,
// in the order written. Not for runs of several tests at once: unbuffered, printf writes a
// line in pieces (glibc), which would land on both sides of the moment a second test starts,
// and every piece would pay a system call.
//
// The cost per test is one lock at its start and, at its end, a flush of the C library's
// standard output and one read of the (usually empty) pipe under the lock, so that what the
// test wrote is in its capture before the capture is taken.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/stdio.hpp"

namespace runner::detail {

struct CaptureBuffer;

// Written once a run, before the first bytes that go to standard error because no single
// running test can own them.
inline constexpr std::string_view unattributed_output_notice =
    "note: output written below the standard streams that no single running test can own goes to standard "
    "error; INTAKE_TEST_ISOLATE=1 runs each test in a process of its own and keeps all of its output\n";

class DescriptorCapture {
 public:
  // Diverts the outputs and starts the reader; from then on active() answers it. Null when
  // the outputs cannot be diverted (the run then captures the runtime's streams only). It
  // lives as long as the process; our tests stop it and delete it.
  static DescriptorCapture* start() noexcept;
  // Ordered from now on; called before any test starts.
  void keep_order() noexcept;
  // The diversion in force, or null.
  static DescriptorCapture* active() noexcept;

  DescriptorCapture(const DescriptorCapture&) = delete;
  DescriptorCapture& operator=(const DescriptorCapture&) = delete;
  ~DescriptorCapture();

  // A test with this capture buffer begins or has ended. At the end, what it wrote is read
  // into its buffer (when it ran alone) before the caller takes the buffer.
  void test_started(CaptureBuffer& buffer) noexcept;
  void test_ended(CaptureBuffer& buffer) noexcept;

  // Reads what the calling test wrote so far into its capture (when it runs alone), so that
  // what it writes next through the runtime's streams follows it.
  void settle() noexcept;

  // Bytes a thread without a capture buffer wrote through the runtime's streams: they go
  // where the pipe's bytes go.
  bool deliver(std::string_view bytes) noexcept;

  // Bytes a thread of the test with `buffer` wrote through the runtime's streams, appended to
  // the buffer; while the test runs alone (ordered), after what the pipe holds. False on an
  // error.
  bool write_for(CaptureBuffer& buffer, std::string_view bytes) noexcept;

  // For the abort hook: reads what the pipe holds now and then keeps the lock for good, so
  // nothing more is delivered while the process aborts. Gives up after about a second when
  // the lock is not to be had.
  void settle_for_abort() noexcept;

  // For a crash's notice: takes the lock for good, waiting a moment at most, so that no bytes
  // are between the pipe and a capture (the reader delivers under it); then reads what the
  // pipe holds now, 0 when it is empty.
  void hold_for_crash() noexcept;
  std::size_t read_in_crash(char* buffer, std::size_t size) noexcept { return diversion_->read_now(buffer, size); }

  // Puts the real outputs back and ends the reader (our own tests; the program never stops
  // it, as threads of abandoned tests may write until the process ends).
  void stop() noexcept;

 private:
  explicit DescriptorCapture(std::unique_ptr<platform::OutputDiversion> diversion);
  void read_loop() noexcept;
  void drain_locked() noexcept;
  void choose_sole_locked() noexcept;
  bool deliver_locked(std::string_view bytes) noexcept;

  std::unique_ptr<platform::OutputDiversion> diversion_;
  std::mutex lock_;                            // the pipe's read end and running_
  std::vector<CaptureBuffer*> running_;        // the buffers of the tests running now
  bool ordered_ = false;                       // under lock_
  bool notice_given_ = false;                  // under lock_
  std::atomic<CaptureBuffer*> sole_{nullptr};  // ordered: the buffer of the test running alone
  // What one read of the pipe takes, under lock_. Not on the stack: a test's thread drains at
  // its end, and its fresh stack would fault in a page below the frame for every test. Left
  // uninitialised, so that only the pages a read fills are ever touched.
  std::array<char, 65536> drained_;
  std::thread reader_;
};

}  // namespace runner::detail
