#pragma once
// Everything the runner puts around a run so that no test can take the report with it, in the
// one order that works: the runtime streams' routing; the crash and interrupt notices, before
// any other thread starts; the abort hook; capture below the streams (its reader is a thread);
// the early-exit guard. Beside them, in no order, the watch of an unseen end: it acts only once
// the process is gone. The driver makes one once a run has selected its tests (none, none
// made) and drops it when the run has ended normally: the outputs are then the process's own
// again, flushed, for whatever the program writes after the runner returns.

#include "platform/unseen_end.hpp"
#include "runner/cli/options.hpp"
#include "runner/driver/early_end.hpp"

namespace runner::detail {

class DescriptorCapture;

class ProcessGuard {
 public:
  explicit ProcessGuard(const RunOptions& options);
  ~ProcessGuard();
  ProcessGuard(const ProcessGuard&) = delete;
  ProcessGuard& operator=(const ProcessGuard&) = delete;

 private:
  DescriptorCapture* descriptors_ = nullptr;
  const platform::UnseenEndWatch watch_{unseen_end_notice(/*quiet=*/false)};
};

}  // namespace runner::detail
