#pragma once
// The bodies that the runner's scenarios and their GoogleTest peers share, so both sides of a
// figure do the same work.

#include <chrono>
#include <cstddef>

namespace bench {

// Spins until the calling thread has used `cpu` of processor time (its own clock, so time the
// thread spends waiting for a core on a busy machine does not count as work).
void burn_cpu(std::chrono::nanoseconds cpu);

// Runs intake case `i % 3` (each makes a temporary home and drives the stand-in zarn through
// the command runner). A failure raises the runner's test failure.
void run_intake_case(std::size_t i);

}  // namespace bench
