/*
 * Decides whether unstable options may be used at all and words the refusals.
 */
#include "runner/cli/unstable.hpp"

#include "platform/env.hpp"

namespace runner {

bool is_development_channel(std::string_view channel) noexcept { return channel == "dev" || channel == "nightly"; }

// Outside a development channel the override variable opens the gate by being present; its value
// is not examined, so "0" opens it too.
bool unstable_gate_open(std::string_view channel) {
  if (is_development_channel(channel)) return true;
  return platform::env_text(unstable_override_variable).has_value();
}

// For "shuffle" and the flag kind the text starts: The "shuffle" flag is only accepted.
std::string unstable_refusal(std::string_view name, UnstableKind kind) {
  std::string_view word = "flag";
  if (kind == UnstableKind::option) word = "option";
  if (kind == UnstableKind::format) word = "format";
  std::string text = "The \"";
  text += name;
  text += "\" ";
  text += word;
  text += " is only accepted on a development build with -Z unstable-options";
  return text;
}

std::string unstable_gate_refusal() { return "the option `Z` is only accepted on a development build"; }

}  // namespace runner
