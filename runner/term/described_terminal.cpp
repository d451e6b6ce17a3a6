// A terminal driven by the escape sequences of its description.
#include "runner/term/described_terminal.hpp"

#include <array>

#include "runner/term/expand.hpp"

namespace runner {

DescribedTerminal::DescribedTerminal(TermDescription description, std::unique_ptr<OutputSink> out)
    : out_(std::move(out)), description_(std::move(description)) {
  // Colours are only usable when both colour-setting sequences are there.
  const auto& strings = description_.strings;
  if (strings.contains("setaf") && strings.contains("setab")) {
    const auto colors = description_.numbers.find("colors");
    color_count_ = colors == description_.numbers.end() ? 0 : colors->second;
  }
}

platform::Result<bool> DescribedTerminal::emit(const std::string& cap, std::span<const std::int32_t> params) {
  CapVariables vars;  // fresh for every expansion: nothing carries over between calls
  auto expanded = expand_capability(cap, params, vars);
  // A string the description gets wrong costs the colour change, not the run: the text around
  // it is still written, plainly.
  if (!expanded) return false;
  if (auto error = out_->write(drop_delays(expanded.value()))) return std::move(*error);
  return true;
}

platform::Result<bool> DescribedTerminal::set_foreground(TermColor color) {
  // A bright colour the terminal lacks falls back to its plain variant.
  if (color >= 8 && color <= 15 && color >= color_count_) color -= 8;
  const auto setaf = description_.strings.find("setaf");
  if (color >= color_count_ || setaf == description_.strings.end()) return false;
  const std::array<std::int32_t, 1> params = {static_cast<std::int32_t>(color)};
  return emit(setaf->second, params);
}

platform::Result<bool> DescribedTerminal::reset() {
  for (const char* name : {"sgr0", "sgr", "op"}) {
    const auto cap = description_.strings.find(name);
    if (cap != description_.strings.end()) return emit(cap->second, {});
  }
  return false;
}

}  // namespace runner
