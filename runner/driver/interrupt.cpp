#include "runner/driver/interrupt.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/owned.hpp"
#include "runner/driver/thread_state.hpp"

namespace runner::detail {

namespace {

struct RunningList {
  std::mutex lock;
  std::vector<std::string_view> names;  // the descriptors outlive the run
};

// Never destroyed: abandoned tests may still leave it while the process exits.
RunningList& running() noexcept {
  static RunningList& list = *new RunningList;
  return list;
}

void on_interrupt(std::string_view signal_name) noexcept {
  try {
    write_direct(platform::StdStream::err, interrupt_line(signal_name));
  } catch (...) {
  }
}

}  // namespace

RunningTest::RunningTest(std::string_view name) noexcept : name_(name) {
  try {
    std::lock_guard<std::mutex> guard(running().lock);
    running().names.push_back(name_);
    listed_ = true;
  } catch (...) {
    // Out of memory: the test runs, unnamed should an interrupt come.
  }
}

RunningTest::~RunningTest() {
  if (!listed_) return;
  std::lock_guard<std::mutex> guard(running().lock);
  auto& names = running().names;
  auto found = std::find(names.begin(), names.end(), name_);
  if (found != names.end()) names.erase(found);
}

std::string interrupt_line(std::string_view signal_name) {
  std::string line = "error: the run was interrupted by ";
  line += signal_name;
  std::lock_guard<std::mutex> guard(running().lock);
  const auto& names = running().names;
  if (names.empty()) {
    line += "; no test was running\n";
    return line;
  }
  // In byte order, not start order: the same tests give the same line.
  std::vector<std::string_view> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  line += "; still running: ";
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) line += ", ";
    line += sorted[i];
  }
  line += "\n";
  return line;
}

void watch_interrupts() noexcept {
  try {
    platform::watch_interrupts(&on_interrupt);
  } catch (...) {
  }
}

}  // namespace runner::detail
