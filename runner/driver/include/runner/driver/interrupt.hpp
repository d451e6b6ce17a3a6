#pragma once
// An interrupt (SIGINT, SIGTERM, SIGHUP; the console's control events on Windows) during a
// run: the children are ended and the homes removed by the platform layer, and the run says
// which tests it cut short.

#include <string>
#include <string_view>

namespace runner::detail {

// From now on an interrupt ends the process cleanly: one line on standard error,
// "error: the run was interrupted by {signal}; still running: {names}" (the names in byte
// order, or "; no test was running"), then the signal's own status. Call it before any worker
// thread is started.
void watch_interrupts() noexcept;

// A test that is running, in the list that line names, while the value lives.
class RunningTest {
 public:
  explicit RunningTest(std::string_view name) noexcept;
  RunningTest(const RunningTest&) = delete;
  RunningTest& operator=(const RunningTest&) = delete;
  ~RunningTest();

 private:
  std::string_view name_;
  bool listed_ = false;
};

// The line, for a given signal name and the tests running now.
std::string interrupt_line(std::string_view signal_name);

}  // namespace runner::detail
