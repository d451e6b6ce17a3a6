#pragma once
// Routing of the runtime's output streams (std::cout, std::cerr, std::clog) through the calling
// thread's capture buffer.

namespace runner::detail {

// Installs the routing stream buffers, once per process; they stay for the process's life (a
// thread that outlives the run may still be writing). A thread without a capture buffer writes
// straight to the real stream, unbuffered, so its text keeps its order with the report's.
void install_output_routing();

// Pushes out what the C library's stdout holds, and what std::cout, std::cerr and std::clog
// hold when a test gave them buffers of their own (std::ios::sync_with_stdio(false) does): for
// when a test's body has returned, so that its bytes reach descriptors 1 and 2 before its
// failure report and while it still counts as running.
void flush_test_streams() noexcept;

}  // namespace runner::detail
