#pragma once
// Ending the process from the runner.

#include <string_view>

#include "platform/io_error.hpp"
#include "runner/position.hpp"

namespace runner::detail {

// Ends the process at once with `status`, an end of the runner's choosing (the premature-exit
// file goes), after ending the children and removing the temporary directories that abandoned
// tests still own (platform/owned.hpp) and flushing the C streams. Static objects are not
// destroyed and running threads are not waited for.
[[noreturn]] void end_process(int status) noexcept;

// "error: io error when listing tests: {}\n" on standard error, then status 101.
[[noreturn]] void end_with_output_error(const platform::IoError& error) noexcept;

// While reporting, a normal process exit (std::exit or std::quick_exit from a test, on any thread, or
// a return from main) is not taken as the run's end: it writes its early end (early_end.hpp) on standard error
// and ends the process with status 101 instead of the status the test asked for, so a run cut
// short never reads as a success; the running tests' children and homes go first.
//
// release_only, for a process that runs one test for another: the children and homes go, and
// the exit goes on as asked (the parent says what it means).
enum class EarlyExitGuard { off, report, release_only };
void guard_early_exit(EarlyExitGuard mode) noexcept;

// A fatal failure of the runner: the failure report (naming the calling thread, "main" here)
// on standard error, then status 101.
[[noreturn]] void end_with_fatal_failure(std::string_view message, const SourcePosition& where) noexcept;

}  // namespace runner::detail
