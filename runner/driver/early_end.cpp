#include "runner/driver/early_end.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/crash.hpp"
#include "platform/owned.hpp"
#include "platform/stdio.hpp"
#include "runner/driver/abort_hook.hpp"
#include "runner/driver/descriptor_capture.hpp"
#include "runner/driver/in_flight.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/driver/worker.hpp"
#include "runner/model/sections.hpp"

namespace runner::detail {

namespace {

// The known failures: a list that only grows while a run lasts, each node complete before it
// is linked, so that a handler can walk it at any moment.
struct FailureNode {
  std::string name;
  std::string section;
  std::atomic<FailureNode*> next{nullptr};
  FailureNode* next_retired = nullptr;  // on the first node of a retired list
};

std::atomic<FailureNode*> first_failure{nullptr};
FailureNode* last_failure = nullptr;  // the driver's thread only
// Lists of earlier runs, never freed: a handler may still walk one (and they stay reachable).
std::atomic<FailureNode*> retired{nullptr};

// One pass over the tests in flight, the first name held back until the second shows whether
// the words are singular or plural: a test may end at any moment, so a count taken in a pass
// of its own can disagree with the names (the names live as long as the run's entries).
template <class Sink>
void compose_tests(Sink&& sink) noexcept {
  std::string_view first;
  std::size_t seen = 0;
  for_each_in_flight([&](std::string_view name) {
    if (++seen == 1) {
      first = name;
      return;
    }
    if (seen == 2) {
      sink(" while running tests ");
      sink(first);
    }
    sink(", ");
    sink(name);
  });
  if (seen == 0) sink(" while no test was running");
  if (seen == 1) {
    sink(" while running test ");
    sink(first);
  }
}

// Writes through `sink` (a string, standard error, or standard error from a handler) with
// nothing that allocates or locks.
template <class Sink>
void compose(Sink&& sink, EarlyEnd end, std::string_view what, bool reported) noexcept {
  switch (end) {
    case EarlyEnd::crash:
      sink("\nerror: the process crashed with ");
      sink(what);
      break;
    case EarlyEnd::interrupt:
      sink("error: the run was interrupted by ");
      sink(what);
      break;
    case EarlyEnd::early_exit: sink("error: the process was asked to exit before the run finished"); break;
    case EarlyEnd::time_limit:
      sink("error: the run was stopped: ");
      sink(what);
      break;
    case EarlyEnd::unseen:
      sink(
          "\nerror: the process ended where none of its handlers could run (a stack overflow on a std::thread, "
          "SIGKILL, _exit or a signal it does not handle)");
      break;
  }
  compose_tests(sink);
  sink("\n");
  if (end == EarlyEnd::early_exit || end == EarlyEnd::time_limit || reported) return;

  FailureNode* first = first_failure.load(std::memory_order_acquire);
  if (first == nullptr) return;
  sink("\nfailures:\n\n");
  for (FailureNode* node = first; node != nullptr; node = node->next.load(std::memory_order_acquire)) {
    sink(std::string_view(node->section));
  }
  sink("\nfailures:\n");
  for (FailureNode* node = first; node != nullptr; node = node->next.load(std::memory_order_acquire)) {
    sink("    ");
    sink(std::string_view(node->name));
    sink("\n");
  }
}

std::atomic<bool> evidence_written{false};
constexpr std::size_t evidence_limit = std::size_t{1} << 20;

// From the signal handler: the capture is read without its lock (the process is ending; a torn
// read beats none), the pipe with plain reads.
void write_evidence_in_crash() noexcept {
  if (evidence_written.exchange(true)) return;
  const platform::StdStream to = captured_output_stream();
  DescriptorCapture* descriptors = DescriptorCapture::active();
  if (descriptors != nullptr) descriptors->hold_for_crash();
  CaptureBuffer* buffer = this_thread_state().capture;
  if (buffer == nullptr) buffer = sole_in_flight_capture();
  if (buffer != nullptr) {
    const std::string_view bytes(buffer->bytes);
    platform::write_in_crash(to, bytes.substr(bytes.size() > evidence_limit ? bytes.size() - evidence_limit : 0));
  }
  if (descriptors != nullptr) {
    char chunk[4096];
    for (std::size_t total = 0; total < evidence_limit;) {
      const std::size_t n = descriptors->read_in_crash(chunk, sizeof chunk);
      if (n == 0) break;
      platform::write_in_crash(to, std::string_view(chunk, n));
      total += n;
    }
  }
}

void on_crash(std::string_view what) noexcept {
  write_evidence_in_crash();
  write_early_end_in_crash(EarlyEnd::crash, what);
}
void on_crash_quietly(std::string_view) noexcept {}

void on_unseen_end(std::string_view) noexcept {
  write_evidence_in_crash();
  write_early_end_in_crash(EarlyEnd::unseen, {});
}

struct Desk {
  std::mutex lock;
  std::condition_variable answered;
  Channel* channel = nullptr;  // while a run is in flight
  bool reported = false;
};

// Never destroyed: an interrupt may come while the process exits.
Desk& desk() noexcept {
  static Desk& instance = *new Desk;
  return instance;
}

// How long an interrupt waits for the run's report.
constexpr auto report_patience = std::chrono::seconds(5);

bool ask_run_to_report(std::string_view signal_name) noexcept {
  try {
    std::unique_lock<std::mutex> guard(desk().lock);
    if (desk().channel == nullptr) return false;
    Finished request;
    request.interrupt = std::string(signal_name);
    desk().channel->send(std::move(request));
    return desk().answered.wait_for(guard, report_patience, [] { return desk().reported; });
  } catch (...) {
    return false;
  }
}

void on_interrupt(std::string_view signal_name) noexcept {
  const bool reported = ask_run_to_report(signal_name);
  write_early_end(EarlyEnd::interrupt, signal_name, reported);
}

}  // namespace

std::string early_end_text(EarlyEnd end, std::string_view what, bool reported) {
  std::string text;
  compose([&](std::string_view piece) { text += piece; }, end, what, reported);
  return text;
}

void write_early_end(EarlyEnd end, std::string_view what, bool reported) noexcept {
  try {
    write_direct(platform::StdStream::err, early_end_text(end, what, reported));
  } catch (...) {
    // No memory for the text: written piece by piece instead.
    write_early_end_in_crash(end, what);
  }
}

void write_early_end_in_crash(EarlyEnd end, std::string_view what) noexcept {
  compose([](std::string_view piece) { platform::write_in_crash(platform::StdStream::err, piece); }, end, what, false);
}

InterruptDesk::InterruptDesk(Channel& channel) noexcept {
  std::lock_guard<std::mutex> guard(desk().lock);
  desk().channel = &channel;
  desk().reported = false;
}

InterruptDesk::~InterruptDesk() {
  std::lock_guard<std::mutex> guard(desk().lock);
  desk().channel = nullptr;
}

void interrupted_run_reported() noexcept {
  {
    std::lock_guard<std::mutex> guard(desk().lock);
    desk().reported = true;
  }
  desk().answered.notify_all();
}

void mark_crash_evidence_written() noexcept { evidence_written.store(true); }

void remember_failure(std::string_view name, std::string_view captured,
                      std::optional<std::string_view> outcome_message) {
  auto* node = new FailureNode;
  node->name = name;
  append_failure_section(node->section, name, captured, outcome_message);
  if (last_failure == nullptr) {
    first_failure.store(node, std::memory_order_release);
  } else {
    last_failure->next.store(node, std::memory_order_release);
  }
  last_failure = node;
}

void forget_failures() noexcept {
  FailureNode* list = first_failure.exchange(nullptr);
  if (list == nullptr) return;
  list->next_retired = retired.load();
  retired.store(list);
  last_failure = nullptr;
}

void install_early_end_notices(bool quiet) noexcept {
  platform::install_crash_notice(quiet ? on_crash_quietly : on_crash);
  try {
    platform::watch_interrupts(quiet ? nullptr : &on_interrupt);
  } catch (...) {
  }
}

platform::CrashNotice unseen_end_notice(bool quiet) noexcept { return quiet ? nullptr : on_unseen_end; }

}  // namespace runner::detail
