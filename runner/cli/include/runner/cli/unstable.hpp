#pragma once
// Unstable options: which builds accept them and how a refusal reads.

#include <string>
#include <string_view>

namespace runner {

// The channel this runner is built for. A release build accepts `-Z unstable-options` only
// with the override variable set; development channels always accept it.
inline constexpr std::string_view build_channel = "release";
inline constexpr std::string_view unstable_override_variable = "INTAKE_UNSTABLE_OPTIONS";

bool is_development_channel(std::string_view channel) noexcept;

// Whether `-Z unstable-options` is accepted: a development channel, or the override variable
// set to valid text (any value, empty and "0" included). Reads the variable only on a
// release-like channel.
bool unstable_gate_open(std::string_view channel = build_channel);

enum class UnstableKind { flag, option, format };

// `The "name" <kind> is only accepted on a development build with -Z unstable-options`:
// one pattern for every refused flag, option and format.
std::string unstable_refusal(std::string_view name, UnstableKind kind);

// The refusal of `-Z` itself while the gate is closed.
std::string unstable_gate_refusal();

}  // namespace runner
