#pragma once
// The abort hook: when the process is about to abort (std::terminate), the current test's
// captured output is written first, then the failure report to standard error. Both standard
// streams stay locked until the process ends, and every report write takes the same lock, so
// no other thread's text mixes into or follows the hook's. It serves runs without capture too:
// there is no captured output to save, but the report still takes the place of the C++
// runtime's own "terminate called..." text.

#include "platform/stdio.hpp"

namespace runner::detail {

// Where the captured output goes: standard output for the console formats, where it reads as
// the test's text; standard error for the machine formats, whose stream it would corrupt (and
// whose events it could forge).
enum class AbortOutput { standard_output, standard_error };

void install_abort_hook(AbortOutput captured_to);
// Where a test's captured output goes when the process ends under it (here, or in a crash).
platform::StdStream captured_output_stream() noexcept;

// Puts back the handler that was there before install_abort_hook.
void remove_abort_hook();

}  // namespace runner::detail
