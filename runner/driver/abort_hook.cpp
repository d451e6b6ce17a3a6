#include "runner/driver/abort_hook.hpp"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "platform/owned.hpp"
#include "platform/stdio.hpp"
#include "runner/driver/descriptor_capture.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/position.hpp"

namespace runner::detail {

namespace {

std::terminate_handler previous_handler = nullptr;
bool installed = false;
AbortOutput captured_output_to = AbortOutput::standard_output;

[[noreturn]] void on_terminate() noexcept {
  // What the test wrote through its descriptors and the reader has not taken yet is part of
  // its captured output; then nothing more is delivered.
  if (DescriptorCapture* descriptors = DescriptorCapture::active()) descriptors->settle_for_abort();
  // The running tests' children and homes must not outlive the abort.
  platform::release_owned();
  // Taken and never given back: the process ends below.
  platform::stream_lock(platform::StdStream::err).lock();
  platform::stream_lock(platform::StdStream::out).lock();

  ThreadState& state = this_thread_state();
  // Without capture there is none: the test wrote straight to the outputs. The crash that
  // follows the abort must not write it again.
  mark_crash_evidence_written();
  if (state.capture) {
    std::string captured;
    try {
      std::lock_guard<std::mutex> guard(state.capture->lock);
      captured = state.capture->bytes;
    } catch (...) {
    }
    static_cast<void>(platform::write_all_unlocked(captured_output_stream(), captured));
  }

  std::string message = "the process is aborting";
  FailureSite site = FailureSite::of(SourcePosition::current());
  if (state.test != nullptr) site = FailureSite::of(*state.test);
  ExceptionReport report;
  if (std::current_exception()) {
    report = describe_current_exception();
    message = report.message;
    if (report.has_site) site = FailureSite::of(report.site);
  }
  write_failure_report_unlocked(message, site);
  std::abort();
}

}  // namespace

platform::StdStream captured_output_stream() noexcept {
  return captured_output_to == AbortOutput::standard_output ? platform::StdStream::out : platform::StdStream::err;
}

void install_abort_hook(AbortOutput captured_to) {
  captured_output_to = captured_to;
  if (installed) return;
  previous_handler = std::set_terminate(on_terminate);
  installed = true;
}

void remove_abort_hook() {
  if (!installed) return;
  std::set_terminate(previous_handler);
  installed = false;
}

}  // namespace runner::detail
