#pragma once
// The abort hook: when the process is about to abort (std::terminate), the current test's
// captured output goes to standard output first, then the failure report to standard error.
// Both streams stay locked until the process ends, so no other thread's text mixes in.
// It serves runs without capture too: there is no captured output to save, but the report
// still takes the place of the C++ runtime's own "terminate called..." text.

namespace runner::detail {

void install_abort_hook();
// Puts back the handler that was there before install_abort_hook.
void remove_abort_hook();

}  // namespace runner::detail
