#include "runner/driver/process_guard.hpp"

#include "runner/driver/abort_hook.hpp"
#include "runner/driver/descriptor_capture.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/output_routing.hpp"
#include "runner/driver/process_end.hpp"

namespace runner::detail {

ProcessGuard::ProcessGuard(const RunOptions& options) {
  install_output_routing();
  install_early_end_notices(/*quiet=*/false);
  install_abort_hook(format_owns_standard_output(options.format) && !options.no_capture ? AbortOutput::standard_error
                                                                                        : AbortOutput::standard_output);
  // An isolated run's tests write into their own processes' pipes, not into ours.
  if (!options.no_capture && !options.isolate) descriptors_ = DescriptorCapture::start();
  guard_early_exit(EarlyExitGuard::report);
}

ProcessGuard::~ProcessGuard() {
  guard_early_exit(EarlyExitGuard::off);
  remove_abort_hook();
  // Kept alive: a thread a test left behind may still hold it while it writes.
  if (descriptors_ != nullptr) descriptors_->stop();
}

}  // namespace runner::detail
