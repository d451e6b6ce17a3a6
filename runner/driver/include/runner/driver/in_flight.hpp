#pragma once
// The one record of the tests in flight. Whatever ends a run early (a crash, an interrupt, a
// process exit from a test, std::terminate, a time limit) names the tests from here, so every
// ending names the same tests, benchmarks included. A signal handler reads it: the record is
// a table of flags published through atomics, written by the marks and never locked.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "runner/test.hpp"

namespace runner::detail {

// The flags of one run's selected entries; entries[i] is in flight while flags[i] is set.
struct InFlightTable {
  explicit InFlightTable(std::size_t count) : flags(std::make_unique<std::atomic<bool>[]>(count)) {}
  std::unique_ptr<std::atomic<bool>[]> flags;
};

// Makes a run's table the one the early ends read, while it lives. Both the entries and the
// table must outlive it; a table is unpublished before anything of it is freed.
struct CaptureBuffer;

class InFlightPublication {
 public:
  // `captures`, when given, holds each entry's capture buffer (or null) by the same index.
  InFlightPublication(const TestEntry* entries, InFlightTable& table, std::size_t count,
                      const std::shared_ptr<CaptureBuffer>* captures = nullptr) noexcept;
  ~InFlightPublication();
  InFlightPublication(const InFlightPublication&) = delete;
  InFlightPublication& operator=(const InFlightPublication&) = delete;
};

// Marks entries[index] of `table` as in flight while it lives, and names it as the calling
// thread's test (for the abort hook's position). Set on the thread that runs the body.
class InFlightMark {
 public:
  InFlightMark(InFlightTable* table, std::size_t index, const TestDescriptor& desc) noexcept;
  ~InFlightMark();
  InFlightMark(const InFlightMark&) = delete;
  InFlightMark& operator=(const InFlightMark&) = delete;

 private:
  std::atomic<bool>* flag_;
  const TestDescriptor* previous_;
};

// Calls sink(name) for every test in flight, in byte order of the names (the table's order),
// without locking or allocating. Answers how many it named.
template <class Sink>
std::size_t for_each_in_flight(Sink&& sink) noexcept;

// What the template reads.
struct PublishedInFlight {
  std::atomic<const TestEntry*> entries{nullptr};
  std::atomic<std::atomic<bool>*> flags{nullptr};
  std::atomic<const std::shared_ptr<CaptureBuffer>*> captures{nullptr};
  std::atomic<std::size_t> count{0};
};

// The capture buffer of the one test in flight, when exactly one is and it has one; for a
// crash on a thread that has none of its own.
CaptureBuffer* sole_in_flight_capture() noexcept;
extern PublishedInFlight published_in_flight;

template <class Sink>
std::size_t for_each_in_flight(Sink&& sink) noexcept {
  const TestEntry* entries = published_in_flight.entries.load(std::memory_order_acquire);
  std::atomic<bool>* flags = published_in_flight.flags.load(std::memory_order_acquire);
  const std::size_t count = published_in_flight.count.load(std::memory_order_acquire);
  if (entries == nullptr || flags == nullptr) return 0;
  std::size_t named = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!flags[i].load(std::memory_order_relaxed)) continue;
    sink(std::string_view(entries[i].desc.name));
    ++named;
  }
  return named;
}

}  // namespace runner::detail
