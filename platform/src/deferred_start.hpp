#pragma once
// Something a process starts only once it owns a child or a directory (owned_registry.hpp,
// start_deferred_watches): armed beforehand, started by the first thread that owns something
// while the others that do meanwhile wait until it is up, and disarmed when no longer wanted.

#include <atomic>
#include <mutex>

namespace platform::detail {

class DeferredStart {
 public:
  void arm() noexcept { armed_.store(true, std::memory_order_release); }

  // Once disarmed, no start begins, and none is still under way.
  void disarm() noexcept {
    const std::lock_guard<std::mutex> guard(lock_);
    armed_.store(false, std::memory_order_relaxed);
  }

  template <class Start>
  void start_if_armed(Start&& start) noexcept {
    if (!armed_.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> guard(lock_);
    if (!armed_.load(std::memory_order_relaxed)) return;
    start();
    armed_.store(false, std::memory_order_release);
  }

 private:
  std::atomic<bool> armed_{false};
  std::mutex lock_;
};

}  // namespace platform::detail
