/*
 * Publishes the tables of the current run through atomics, so that code with no access to the run
 * can find which tests are in flight. An InFlightPublication spans the run and an InFlightMark
 * spans one test on its thread; sole_in_flight_capture reads what both have set, without a lock.
 */
#include "runner/driver/in_flight.hpp"

#include "runner/driver/thread_state.hpp"

namespace runner::detail {

PublishedInFlight published_in_flight;

// Only raw pointers are stored, so the entries, table and captures must outlive this object.
InFlightPublication::InFlightPublication(const TestEntry* entries, InFlightTable& table, std::size_t count,
                                         const std::shared_ptr<CaptureBuffer>* captures) noexcept {
  // The count goes last: a reader that sees it sees the arrays it counts.
  published_in_flight.count.store(0, std::memory_order_release);
  published_in_flight.entries.store(entries, std::memory_order_release);
  published_in_flight.flags.store(table.flags.get(), std::memory_order_release);
  published_in_flight.captures.store(captures, std::memory_order_release);
  published_in_flight.count.store(count, std::memory_order_release);
}

InFlightPublication::~InFlightPublication() {
  // A reader that sees the zero scans nothing, even if it loaded the array pointers before.
  published_in_flight.count.store(0, std::memory_order_release);
  published_in_flight.flags.store(nullptr, std::memory_order_release);
  published_in_flight.captures.store(nullptr, std::memory_order_release);
  published_in_flight.entries.store(nullptr, std::memory_order_release);
}

// Flags 0, 1, 0 give the second capture; 1, 1, 0 give null, as do no flags at all. The pointer
// carries no ownership, and the answer is a snapshot.
CaptureBuffer* sole_in_flight_capture() noexcept {
  const std::shared_ptr<CaptureBuffer>* captures = published_in_flight.captures.load(std::memory_order_acquire);
  std::atomic<bool>* flags = published_in_flight.flags.load(std::memory_order_acquire);
  const std::size_t count = published_in_flight.count.load(std::memory_order_acquire);
  if (captures == nullptr || flags == nullptr) return nullptr;
  CaptureBuffer* found = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (!flags[i].load(std::memory_order_relaxed)) continue;
    if (found != nullptr) return nullptr;
    found = captures[i].get();
    // Without this return, found would still be null and a later running test would pass for the
    // only one.
    if (found == nullptr) return nullptr;
  }
  return found;
}

// A null table sets only the thread's current test. The descriptor is kept by address and must
// outlive the mark.
InFlightMark::InFlightMark(InFlightTable* table, std::size_t index, const TestDescriptor& desc) noexcept
    : flag_(table != nullptr ? &table->flags[index] : nullptr), previous_(this_thread_state().test) {
  this_thread_state().test = &desc;
  if (flag_ != nullptr) flag_->store(true, std::memory_order_relaxed);
}

// Must run on the thread that made the mark; restoring the previous test lets marks nest.
InFlightMark::~InFlightMark() {
  if (flag_ != nullptr) flag_->store(false, std::memory_order_relaxed);
  this_thread_state().test = previous_;
}

}  // namespace runner::detail
