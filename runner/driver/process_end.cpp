/*
 * Ends the process for the runner, and catches a test that calls exit itself. The runner's own
 * ends go through end_process, which cleans up and skips the exit handlers. An exit from elsewhere
 * reaches on_early_exit, which acts by the mode guard_early_exit set last.
 */
#include "runner/driver/process_end.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/owned.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/premature_exit.hpp"
#include "runner/driver/thread_state.hpp"

namespace runner::detail {

void end_process(int status) noexcept {
  platform::release_owned();
  remove_premature_exit_file();
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no atexit handlers, so on_early_exit does not take this for an early exit.
  std::_Exit(status);
}

namespace {

std::atomic<EarlyExitGuard> guard_mode{EarlyExitGuard::off};

void on_early_exit() noexcept {
  const EarlyExitGuard mode = guard_mode.load();
  // A process a test forked exits as it likes: the run is not its to end.
  if (mode == EarlyExitGuard::off || !platform::in_original_process()) return;
  platform::release_owned();
  // Returning lets the exit go on with the status the test gave.
  if (mode == EarlyExitGuard::release_only) return;
  write_early_end(EarlyEnd::early_exit, "");
  std::_Exit(101);
}

}  // namespace

void guard_early_exit(EarlyExitGuard mode) noexcept {
  static std::once_flag registered;
  // An exit handler cannot be unregistered, so it is registered once and the mode switches it on
  // and off.
  std::call_once(registered, [] {
    std::atexit(on_early_exit);
    // Where the C library has quick_exit at all (msvcrt, under mingw-w64, has not).
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAVE_AT_QUICK_EXIT)
    std::at_quick_exit(on_early_exit);
#endif
  });
  guard_mode.store(mode);
}

void end_with_output_error(const platform::IoError& error) noexcept {
  // Building the text may throw, which would terminate a noexcept function before it could end
  // with 101.
  try {
    write_direct(platform::StdStream::err, "error: io error when listing tests: " + error.debug() + "\n");
  } catch (...) {
  }
  end_process(101);
}

void end_with_fatal_failure(std::string_view message, const SourcePosition& where) noexcept {
  write_failure_report(message, FailureSite::of(where));
  end_process(101);
}

}  // namespace runner::detail
