#pragma once
// Ending the process from the runner.

#include <source_location>
#include <string_view>

#include "platform/io_error.hpp"

namespace runner::detail {

// Ends the process at once with `status`, after flushing the C streams. Static objects are not
// destroyed and running threads are not waited for: an abandoned test may still be running.
[[noreturn]] void end_process(int status) noexcept;

// "error: io error when listing tests: {}\n" on standard error, then status 101.
[[noreturn]] void end_with_output_error(const platform::IoError& error) noexcept;

// A fatal failure of the runner: the failure report (naming the calling thread, "main" here)
// on standard error, then status 101.
[[noreturn]] void end_with_fatal_failure(std::string_view message, const std::source_location& where) noexcept;

}  // namespace runner::detail
