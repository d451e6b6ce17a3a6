/*
 * Decides where a thread's output goes, from thread-local state: its capture buffer if it has one,
 * else the diverted descriptors or the real stream. The capture helpers work under the buffer's
 * lock, so the driver can read what a test wrote while the test is still writing.
 */
#include "runner/driver/thread_state.hpp"

#include <new>
#include <thread>
#include <type_traits>

#include "runner/driver/descriptor_capture.hpp"

namespace runner::detail {

namespace {

constinit thread_local ThreadState state;
// With no destructor to run at thread exit, output from other thread-local destructors can still
// read the state.
static_assert(std::is_trivially_destructible_v<ThreadState>);

// Static initialisation runs on the process's first thread.
const std::thread::id main_thread_id = std::this_thread::get_id();

}  // namespace

ThreadState& this_thread_state() noexcept { return state; }

std::string_view current_thread_name() noexcept {
  // A set name wins, even on the main thread.
  if (!state.name.empty()) return state.name;
  if (std::this_thread::get_id() == main_thread_id) return "main";
  return "<unnamed>";
}

bool on_main_thread() noexcept { return std::this_thread::get_id() == main_thread_id; }

bool write_direct(platform::StdStream stream, std::string_view bytes) noexcept {
  try {
    // The result holds an error, so an empty one means success.
    return !platform::write_all(stream, bytes).has_value();
  } catch (...) {
    return false;  // no memory left to describe the error
  }
}

bool append_capture(CaptureBuffer& buffer, std::string_view bytes) noexcept {
  try {
    std::lock_guard<std::mutex> guard(buffer.lock);
    buffer.bytes.append(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void reserve_capture(std::size_t more) noexcept {
  CaptureBuffer* buffer = state.capture;
  if (buffer == nullptr) return;
  try {
    std::lock_guard<std::mutex> guard(buffer->lock);
    // Only a head start: if it fails, append_capture allocates for itself.
    buffer->bytes.reserve(buffer->bytes.size() + more);
  } catch (...) {
  }
}

std::string take_capture(CaptureBuffer& buffer) {
  std::string taken;
  std::lock_guard<std::mutex> guard(buffer.lock);
  taken.swap(buffer.bytes);
  return taken;
}

std::string snapshot_capture(CaptureBuffer& buffer) {
  // Settled before locking: std::mutex is not recursive, so an append to this buffer from in there
  // would deadlock.
  if (DescriptorCapture* descriptors = DescriptorCapture::active()) descriptors->settle();
  std::lock_guard<std::mutex> guard(buffer.lock);
  return buffer.bytes;
}

bool route_output(platform::StdStream stream, std::string_view bytes) noexcept {
  if (bytes.empty()) return true;
  if (CaptureBuffer* buffer = state.capture) {
    if (DescriptorCapture* diverted = DescriptorCapture::active()) return diverted->write_for(*buffer, bytes);
    return append_capture(*buffer, bytes);
  }
  // The main thread skips this and writes to the stream itself, even while descriptors are
  // diverted. deliver is not told which stream the bytes were meant for.
  if (DescriptorCapture* diverted = DescriptorCapture::active(); diverted != nullptr && !on_main_thread()) {
    return diverted->deliver(bytes);
  }
  return write_direct(stream, bytes);
}

}  // namespace runner::detail
