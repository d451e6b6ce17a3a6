#pragma once
// UTF-8 helpers. Text is UTF-8 in std::string everywhere inside the program.

#include <string>
#include <string_view>

namespace platform {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Valid UTF-8 comes back unchanged; each maximal ill-formed subsequence becomes one U+FFFD.
// Never fails. Runs of ASCII take a fast path.
std::string lossy_utf8(std::string_view bytes);
// The same, appending to `out` (no temporary for callers that build a larger text).
void append_lossy_utf8(std::string& out, std::string_view bytes);

}  // namespace platform
