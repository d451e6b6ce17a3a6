#pragma once
// The failure report written when a test (or the runner itself) fails:
//   "\nthread '{name}' ({os id}) panicked at {file}:{line}:{column}:\n{message}\n"
// followed, for the first report of the process only, by a note on how to get a back-trace,
// or by a back-trace when back-traces are switched on.

#include <cstdint>
#include <string>
#include <string_view>

#include "runner/position.hpp"
#include "runner/test.hpp"

namespace runner::detail {

inline constexpr std::string_view backtrace_note =
    "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

struct FailureSite {
  std::string_view file;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  static FailureSite of(const SourcePosition& where) noexcept {
    return {where.file_name(), where.line(), where.column()};
  }
  static FailureSite of(const TestDescriptor& desc) noexcept {
    return {desc.source_path, desc.start_line, desc.start_col};
  }
};

// What an exception that left a test says about itself.
struct ExceptionReport {
  std::string message;
  bool has_site = false;  // a TestFailure: the position of the failed check
  SourcePosition site;
};

// Describes the exception being handled (call inside a catch block, or with one in flight).
ExceptionReport describe_current_exception() noexcept;

// Writes the report through the calling thread's routing: into its capture buffer, or to
// standard error.
void write_failure_report(std::string_view message, FailureSite site) noexcept;

// Writes the report straight to standard error, the caller already holding its stream lock.
void write_failure_report_unlocked(std::string_view message, FailureSite site) noexcept;

// Appends the report to `out`, as the calling thread would write it.
void append_failure_report(std::string& out, std::string_view message, FailureSite site);

// The back-trace note goes with the first report of the run, wherever that report was written:
// a process that runs one test for another is told whether the note is still due, and tells
// whether its report carried it.
bool backtrace_note_due() noexcept;
bool backtrace_note_given() noexcept;
void mark_backtrace_note_given() noexcept;
// True once: when the note was still due, and is now given.
bool take_backtrace_note() noexcept;

// Whether reports carry a back-trace in place of the note: off until the process's environment
// switches them on.
void enable_backtraces(bool on) noexcept;
bool backtraces_enabled() noexcept;

}  // namespace runner::detail
