#pragma once
// Capture below the runtime's streams. During a captured run, descriptors 1 and 2 lead into a
// pipe that one reader thread drains, so what a test writes past std::cout (printf, a raw
// write, a child process, a thread it started without spawn_thread) never reaches the report.
// Nobody can tell which thread wrote a byte into the pipe, so the bytes go to the running
// test's capture while exactly one test runs (always so with one thread), and to the real
// standard error otherwise.
//
// The cost per test is one lock at its start and, at its end, a flush of the C library's
// standard output and one read of the (usually empty) pipe under the lock, so that what the
// test wrote is in its capture before the capture is taken.

#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/stdio.hpp"

namespace runner::detail {

struct CaptureBuffer;

class DescriptorCapture {
 public:
  // Diverts the outputs and starts the reader; from then on active() answers it. Null when
  // the outputs cannot be diverted (the run then captures the runtime's streams only). It
  // lives as long as the process; our tests stop it and delete it.
  static DescriptorCapture* start() noexcept;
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

  // For the abort hook: reads what the pipe holds now and then keeps the lock for good, so
  // nothing more is delivered while the process aborts. Gives up after about a second when
  // the lock is not to be had.
  void settle_for_abort() noexcept;

  // Puts the real outputs back and ends the reader (our own tests; the program never stops
  // it, as threads of abandoned tests may write until the process ends).
  void stop() noexcept;

 private:
  explicit DescriptorCapture(std::unique_ptr<platform::OutputDiversion> diversion);
  void read_loop() noexcept;
  void drain_locked() noexcept;
  bool deliver_locked(std::string_view bytes) noexcept;

  std::unique_ptr<platform::OutputDiversion> diversion_;
  std::mutex lock_;                     // the pipe's read end and running_
  std::vector<CaptureBuffer*> running_;  // the buffers of the tests running now
  std::thread reader_;
};

}  // namespace runner::detail
