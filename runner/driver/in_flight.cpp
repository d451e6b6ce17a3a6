#include "runner/driver/in_flight.hpp"

#include "runner/driver/thread_state.hpp"

namespace runner::detail {

PublishedInFlight published_in_flight;

InFlightPublication::InFlightPublication(const TestEntry* entries, InFlightTable& table, std::size_t count) noexcept {
  // The count goes last: a reader that sees it sees the arrays it counts.
  published_in_flight.count.store(0, std::memory_order_release);
  published_in_flight.entries.store(entries, std::memory_order_release);
  published_in_flight.flags.store(table.flags.get(), std::memory_order_release);
  published_in_flight.count.store(count, std::memory_order_release);
}

InFlightPublication::~InFlightPublication() {
  published_in_flight.count.store(0, std::memory_order_release);
  published_in_flight.flags.store(nullptr, std::memory_order_release);
  published_in_flight.entries.store(nullptr, std::memory_order_release);
}

InFlightMark::InFlightMark(InFlightTable* table, std::size_t index, const TestDescriptor& desc) noexcept
    : flag_(table != nullptr ? &table->flags[index] : nullptr), previous_(this_thread_state().test) {
  this_thread_state().test = &desc;
  if (flag_ != nullptr) flag_->store(true, std::memory_order_relaxed);
}

InFlightMark::~InFlightMark() {
  if (flag_ != nullptr) flag_->store(false, std::memory_order_relaxed);
  this_thread_state().test = previous_;
}

}  // namespace runner::detail
