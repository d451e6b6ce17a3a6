#include "runner/driver/crash_report.hpp"

#include <string>

#include "platform/crash.hpp"
#include "platform/stdio.hpp"
#include "platform/text.hpp"

namespace runner::detail {

namespace {

// One failed test's section; a list that only grows while the run lasts, each node complete
// before it is linked, so the handler can walk it at any moment.
struct FailureNode {
  std::string name;
  std::string section;
  std::atomic<FailureNode*> next{nullptr};
};

struct Watched {
  std::atomic<const TestEntry*> entries{nullptr};
  std::atomic<std::atomic<bool>*> running{nullptr};
  std::atomic<std::size_t> count{0};
  std::atomic<FailureNode*> first{nullptr};
  FailureNode* last = nullptr;  // the driver's thread only
};

Watched watched;

// " while running test A" / " while running tests A, B", or `none` when no test runs.
template <class Sink>
void compose_running(Sink&& sink, std::string_view none) noexcept {
  const TestEntry* entries = watched.entries.load();
  std::atomic<bool>* running = watched.running.load();
  const std::size_t count = watched.count.load();
  std::size_t named = 0;
  if (entries != nullptr && running != nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      if (running[i].load(std::memory_order_relaxed)) ++named;
    }
    std::size_t written = 0;
    for (std::size_t i = 0; i < count && named != 0; ++i) {
      if (!running[i].load(std::memory_order_relaxed)) continue;
      sink(written == 0 ? (named == 1 ? " while running test " : " while running tests ") : ", ");
      sink(std::string_view(entries[i].desc.name));
      ++written;
    }
  }
  if (named == 0) sink(none);
}

// Writes through `sink` (a string in our tests, standard error in a crash) with nothing that
// allocates or locks in the crash path.
template <class Sink>
void compose(Sink&& sink, std::string_view what) noexcept {
  sink("\nerror: the process crashed with ");
  sink(what);
  compose_running(sink, " while no test was running");
  sink("\n");

  FailureNode* first = watched.first.load();
  if (first == nullptr) return;
  sink("\nfailures:\n\n");
  for (FailureNode* node = first; node != nullptr; node = node->next.load()) sink(std::string_view(node->section));
  sink("\nfailures:\n");
  for (FailureNode* node = first; node != nullptr; node = node->next.load()) {
    sink("    ");
    sink(std::string_view(node->name));
    sink("\n");
  }
}

void on_crash(std::string_view what) noexcept {
  compose([](std::string_view piece) { platform::write_in_crash(platform::StdStream::err, piece); }, what);
}

void free_failures() noexcept {
  FailureNode* node = watched.first.exchange(nullptr);
  watched.last = nullptr;
  while (node != nullptr) {
    FailureNode* next = node->next.load();
    delete node;
    node = next;
  }
}

}  // namespace

void install_crash_report() noexcept { platform::install_crash_notice(on_crash); }

CrashWatch::CrashWatch(const TestEntry* entries, std::atomic<bool>* running, std::size_t count) noexcept {
  free_failures();
  watched.count.store(0);
  watched.entries.store(entries);
  watched.running.store(running);
  watched.count.store(count);
}

CrashWatch::~CrashWatch() {
  watched.count.store(0);
  watched.entries.store(nullptr);
  watched.running.store(nullptr);
  free_failures();
}

void CrashWatch::add_failure(std::string_view name, std::string_view captured) {
  auto* node = new FailureNode;
  node->name = name;
  if (!captured.empty()) {
    node->section = "---- ";
    node->section += name;
    node->section += " stdout ----\n";
    platform::append_lossy_utf8(node->section, captured);
    node->section += '\n';
  }
  if (watched.last == nullptr) {
    watched.first.store(node);
  } else {
    watched.last->next.store(node);
  }
  watched.last = node;
}

std::string running_tests_text() {
  std::string text;
  compose_running([&](std::string_view piece) { text += piece; }, "");
  if (!text.empty()) text.insert(0, ",");
  return text;
}

std::string crash_text(std::string_view what) {
  std::string text;
  compose([&](std::string_view piece) { text += piece; }, what);
  return text;
}

}  // namespace runner::detail
