#pragma once
// The timer a benchmark callable receives. `iter` runs the measured code: once when the
// benchmark runs as a test, otherwise in batches, from which the median time per iteration and
// the spread (slowest minus fastest batch) are taken.

#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace runner {

struct BenchFigures {
  std::chrono::nanoseconds median{};  // per iteration
  std::chrono::nanoseconds spread{};  // maximum minus minimum, per iteration
};

// Keeps the compiler from dropping a computation whose result is otherwise unused.
template <class T>
inline void keep_value(const T& value) noexcept {
#if defined(__GNUC__)
  asm volatile("" : : "r"(&value) : "memory");
#else
  static_cast<void>(*static_cast<const volatile char*>(static_cast<const volatile void*>(&value)));
#endif
}

class Bencher {
 public:
  enum class Mode : std::uint8_t { once, measure };

  explicit Bencher(Mode mode) noexcept : mode_(mode) {}

  template <class F>
  void iter(F&& fn) {
    auto call = [](void* context) {
      auto& f = *static_cast<std::remove_reference_t<F>*>(context);
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
      } else {
        keep_value(f());
      }
    };
    run(call, static_cast<void*>(&fn));
  }

  Mode mode() const noexcept { return mode_; }
  // The figures of the last measuring `iter`; none when nothing was measured.
  const std::optional<BenchFigures>& figures() const noexcept { return figures_; }

 private:
  void run(void (*call)(void*), void* context);

  Mode mode_;
  std::optional<BenchFigures> figures_;
};

}  // namespace runner
