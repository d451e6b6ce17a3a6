/*
 * Wraps an owned byte sink together with a parsed terminal description: ordinary output and
 * flushes go straight to the sink, while colour changes and resets report whether anything was
 * emitted.
 */
#pragma once
// The terminal driven by a compiled terminal description: colours through its setaf (or setf)
// and sgr0 strings.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runner/term/description.hpp"
#include "runner/term/output_sink.hpp"
#include "runner/term/terminal.hpp"

namespace runner {

class DescribedTerminal final : public Terminal {
 public:
  DescribedTerminal(TermDescription description, std::unique_ptr<OutputSink> out);

  platform::IoStatus write(std::string_view bytes) override { return out_->write(bytes); }
  platform::IoStatus flush() override { return out_->flush(); }
  platform::Result<bool> set_foreground(TermColor color) override;
  platform::Result<bool> reset() override;

  std::uint32_t color_count() const noexcept { return color_count_; }
  // The reference is into this object, so it must not outlive the terminal.
  const TermDescription& description() const noexcept { return description_; }

 private:
  platform::Result<bool> emit(const std::string& cap, std::span<const std::int32_t> params);

  // Sole owner of the sink, which is destroyed along with the terminal.
  std::unique_ptr<OutputSink> out_;
  TermDescription description_;
  std::uint32_t color_count_ = 0;
};

}  // namespace runner
