#include "runner/driver/descriptor_capture.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/crash.hpp"
#include "runner/driver/thread_state.hpp"

namespace runner::detail {

namespace {

std::atomic<DescriptorCapture*> current{nullptr};
// A stopped capture stays: threads a test left behind may still hold it.
std::atomic<DescriptorCapture*> stopped{nullptr};

}  // namespace

DescriptorCapture* DescriptorCapture::start() noexcept {
  if (current.load() != nullptr) return current.load();
  try {
    auto diversion = platform::divert_standard_outputs();
    if (!diversion) return nullptr;
    auto* capture = new DescriptorCapture(std::move(diversion).value());
    current.store(capture);
    return capture;
  } catch (...) {
    return nullptr;
  }
}

void DescriptorCapture::keep_order() noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  if (ordered_) return;
  // printf's bytes must reach the pipe when written, not when a buffer fills.
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ordered_ = true;
}

DescriptorCapture* DescriptorCapture::active() noexcept { return current.load(std::memory_order_acquire); }

DescriptorCapture::DescriptorCapture(std::unique_ptr<platform::OutputDiversion> diversion)
    : diversion_(std::move(diversion)) {
  running_.reserve(64);
  reader_ = std::thread([this] { read_loop(); });
}

DescriptorCapture::~DescriptorCapture() { stop(); }

void DescriptorCapture::stop() noexcept {
  DescriptorCapture* self = this;
  if (current.compare_exchange_strong(self, nullptr)) stopped.store(this);
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    std::fflush(stdout);
    drain_locked();
  }
  diversion_->stop();
  reader_.join();
}

void DescriptorCapture::read_loop() noexcept {
  while (diversion_->wait()) {
    std::lock_guard<std::mutex> guard(lock_);
    drain_locked();
  }
}

void DescriptorCapture::drain_locked() noexcept {
  for (;;) {
    const std::size_t n = diversion_->read_now(drained_.data(), drained_.size());
    if (n == 0) return;
    deliver_locked(std::string_view(drained_.data(), n));
  }
}

bool DescriptorCapture::deliver_locked(std::string_view bytes) noexcept {
  if (running_.size() == 1) return append_capture(*running_.front(), bytes);
  if (!notice_given_) {
    notice_given_ = true;
    write_direct(platform::StdStream::err, unattributed_output_notice);
  }
  return write_direct(platform::StdStream::err, bytes);
}

bool DescriptorCapture::write_for(CaptureBuffer& buffer, std::string_view bytes) noexcept {
  if (sole_.load() != &buffer) return append_capture(buffer, bytes);
  // What reached the pipe before these bytes (a raw write, a child's output) is read first, so
  // they follow it; whoever ended the test's time alone meanwhile has read it under the lock.
  std::lock_guard<std::mutex> guard(lock_);
  if (sole_.load() == &buffer) drain_locked();
  return append_capture(buffer, bytes);
}

void DescriptorCapture::choose_sole_locked() noexcept {
  sole_.store(ordered_ && running_.size() == 1 ? running_.front() : nullptr);
}

bool DescriptorCapture::deliver(std::string_view bytes) noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  return deliver_locked(bytes);
}

void DescriptorCapture::test_started(CaptureBuffer& buffer) noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  // What came while one test ran alone is still that test's.
  if (running_.size() == 1) drain_locked();
  try {
    running_.push_back(&buffer);
  } catch (...) {
  }
  choose_sole_locked();
}

void DescriptorCapture::test_ended(CaptureBuffer& buffer) noexcept {
  // What the C library still holds is pushed into the pipe while the test counts as running.
  std::fflush(stdout);
  std::lock_guard<std::mutex> guard(lock_);
  drain_locked();
  const auto found = std::find(running_.begin(), running_.end(), &buffer);
  if (found != running_.end()) running_.erase(found);
  choose_sole_locked();
}

void DescriptorCapture::settle() noexcept {
  std::fflush(stdout);
  std::lock_guard<std::mutex> guard(lock_);
  drain_locked();
}

void DescriptorCapture::hold_for_crash() noexcept {
  // No waiting primitive of the library's in a signal handler: a try and a short pause.
  for (int tries = 0; tries < 200; ++tries) {
    if (lock_.try_lock()) return;
    platform::pause_in_crash();
  }
}

void DescriptorCapture::settle_for_abort() noexcept {
  std::fflush(stdout);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!lock_.try_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Kept: the process is ending.
  drain_locked();
}

}  // namespace runner::detail
