/*
 * Spins a thread for a set amount of its own processor time, and maps a running index onto three
 * intake cases.
 */
#include "work.hpp"

#include <time.h>

#include "new_alarm_intake.hpp"

namespace bench {

namespace {

std::chrono::nanoseconds thread_cpu_now() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

void burn_cpu(std::chrono::nanoseconds cpu) {
  const auto end = thread_cpu_now() + cpu;
  volatile unsigned sink = 0;
  while (thread_cpu_now() < end) {
    // The volatile writes keep this batch from being optimised away; the clock is read only
    // between batches, so the spin can overshoot slightly.
    for (unsigned k = 0; k < 1000; ++k) sink = sink + k;
  }
}

void run_intake_case(std::size_t i) {
  switch (i % 3) {
    case 0: intake::message_file_body_accepted(); break;
    case 1: intake::positional_mangled_body_rejected(); break;
    default: intake::stdin_body_accepted(); break;
  }
}

}  // namespace bench
