#pragma once
// What the runner knows about each thread: where its output goes and what it is called.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/stdio.hpp"
#include "runner/test.hpp"
#include "runner/thread.hpp"

namespace runner::detail {

// A test's captured output. Shared by the test's worker and the threads it starts, so it lives
// as long as the last of them.
struct CaptureBuffer : std::enable_shared_from_this<CaptureBuffer> {
  std::mutex lock;
  std::string bytes;
};

struct FailureRecord;

// Plain pointers, so that the state needs no destructor: a thread that touches it registers
// nothing at its exit, and a test's worker allocates nothing for it. Whoever sets a pointer
// keeps what it points to alive meanwhile (the worker's scopes; a spawned thread's adoption).
struct ThreadState {
  CaptureBuffer* capture = nullptr;      // null: output goes to the real streams
  std::string_view name;                 // a test's worker: the test's full name
  const TestDescriptor* test = nullptr;  // the test this thread runs, for the abort hook
  FailureRecord* record = nullptr;       // the owning test's failures (failure_record.hpp), or null
};

// Also safe in a signal handler: the state is constant-initialised and never destroyed.
ThreadState& this_thread_state() noexcept;

// The name failure reports show: the thread's own name, "main" for the process's first thread,
// "<unnamed>" otherwise.
std::string_view current_thread_name() noexcept;

// Writes straight to the real stream under its lock (platform::stream_lock, which the abort
// hook keeps until the process ends). False when the write failed.
bool write_direct(platform::StdStream stream, std::string_view bytes) noexcept;

// Sends bytes to the calling thread's capture buffer. A thread without one (the driver, or a
// thread a test started without spawn_thread) writes straight to the real stream, unless the
// outputs are diverted: then its bytes take the way of a raw write (DescriptorCapture), since
// they may well belong to a test and must never reach the report.
bool route_output(platform::StdStream stream, std::string_view bytes) noexcept;

// Makes room in the calling thread's capture buffer, if it has one, for `more` bytes beyond
// what it holds; nothing happens when memory is short.
void reserve_capture(std::size_t more) noexcept;

// Whether the calling thread is the process's first one (the driver's).
bool on_main_thread() noexcept;

// Appends to a capture buffer under its lock. False when memory ran out.
bool append_capture(CaptureBuffer& buffer, std::string_view bytes) noexcept;

// Takes the buffer's bytes out, leaving it empty (a thread that writes later writes into an
// empty buffer that nobody reads).
std::string take_capture(CaptureBuffer& buffer);

// A copy of what the buffer holds now, with what the test wrote below the runtime's streams
// read into it first (when it runs alone).
std::string snapshot_capture(CaptureBuffer& buffer);

}  // namespace runner::detail
