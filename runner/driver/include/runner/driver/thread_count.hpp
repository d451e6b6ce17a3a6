#pragma once
// How many tests run at once when the command line does not say.

#include <cstdint>

#include "runner/cli/options.hpp"
#include "runner/cli/run_environment.hpp"

namespace runner {

// INTAKE_TEST_THREADS when it is set and valid text (a positive integer, else a fatal failure
// is thrown as TestFailure); otherwise the hardware threads available, or 1 when unknown.
std::uint64_t default_thread_count(const RunEnvironment& environment);

// The run's thread count: --test-threads, or the default.
std::uint64_t run_thread_count(const RunOptions& options, const RunEnvironment& environment);

}  // namespace runner
