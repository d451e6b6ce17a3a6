#pragma once
// Routing of the runtime's output streams (std::cout, std::cerr, std::clog) through the calling
// thread's capture buffer.

namespace runner::detail {

// Installs the routing stream buffers, once per process; they stay for the process's life (a
// thread that outlives the run may still be writing). A thread without a capture buffer writes
// straight to the real stream, unbuffered, so its text keeps its order with the report's.
void install_output_routing();

}  // namespace runner::detail
