/*
 * Puts one unbuffered stream buffer under std::cout and another under std::cerr and std::clog, so
 * that route_output picks the destination by the writing thread. Installing swaps them in one time
 * and publishes their addresses; the flush compares against those to leave them alone and sync
 * only a buffer put there since.
 */
#include "runner/driver/output_routing.hpp"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "runner/driver/thread_state.hpp"

namespace runner::detail {

namespace {

// No put area: every write reaches route_output at once, from whichever thread makes it.
class RoutingBuffer final : public std::streambuf {
 public:
  explicit RoutingBuffer(platform::StdStream stream) noexcept : stream_(stream) {}

 protected:
  int_type overflow(int_type ch) override {
    // An eof argument carries no character: it succeeds without writing. A failed write returns
    // eof, which makes the stream set badbit.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return route_output(stream_, std::string_view(&c, 1)) ? ch : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= 0) return 0;
    return route_output(stream_, std::string_view(s, static_cast<std::size_t>(n))) ? n : 0;
  }

  int sync() override { return 0; }

 private:
  platform::StdStream stream_;
};

// The routing buffers, once installed; a stream whose buffer is another has been given one by
// the test.
std::atomic<std::streambuf*> routed_out{nullptr};
std::atomic<std::streambuf*> routed_err{nullptr};

void flush_unless_routed(std::ostream& stream, const std::atomic<std::streambuf*>& routed) noexcept {
  std::streambuf* buffer = stream.rdbuf();
  // Relaxed is enough: the pointer is only compared, never followed.
  if (buffer == nullptr || buffer == routed.load(std::memory_order_relaxed)) return;
  try {
    buffer->pubsync();
  } catch (...) {
  }
}

}  // namespace

void flush_test_streams() noexcept {
  std::fflush(stdout);
  flush_unless_routed(std::cout, routed_out);
  flush_unless_routed(std::cerr, routed_err);
  flush_unless_routed(std::clog, routed_err);
}

void install_output_routing() {
  static std::once_flag once;
  std::call_once(once, [] {
    // What the old buffers still hold must go out before they are replaced.
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    // Never deleted: the standard streams outlive main and any thread may still write through
    // them.
    auto* out = new RoutingBuffer(platform::StdStream::out);
    auto* err = new RoutingBuffer(platform::StdStream::err);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    routed_out.store(out);
    routed_err.store(err);
  });
}

}  // namespace runner::detail
