#pragma once
// Everything the runner puts around a run so that no test can take the report with it, in the
// one order that works: the runtime streams' routing; the crash and interrupt notices, before
// any other thread starts; the abort hook; capture below the streams (its reader is a thread);
// the early-exit guard; the watch of an unseen end. The entry makes one for a run and drops it
// when the run has ended normally: the outputs are then the process's own again, flushed, for
// whatever the program writes after the runner returns.

#include <optional>

#include "platform/unseen_end.hpp"
#include "runner/cli/options.hpp"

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
  std::optional<platform::UnseenEndWatch> watch_;
};

}  // namespace runner::detail
