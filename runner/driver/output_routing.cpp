/*
 * Replaces the buffers of cout, cerr and clog with ones that hand each write to route_output,
 * which is told the stream it was meant for. A refused write reaches the stream as a failure.
 */
#include "runner/driver/output_routing.hpp"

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
    // An end-of-file argument carries no character to write; the answer must differ from
    // end-of-file, which would mean failure.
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

}  // namespace

void install_output_routing() {
  static std::once_flag once;
  std::call_once(once, [] {
    // What the old buffers still hold must leave before they are replaced.
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    // Not deleted, since the standard streams may be written to until the process ends.
    auto* out = new RoutingBuffer(platform::StdStream::out);
    auto* err = new RoutingBuffer(platform::StdStream::err);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
  });
}

}  // namespace runner::detail
