#pragma once
// The Windows boundary: UTF-8 inside, UTF-16 for every wide API.

#include <string>
#include <string_view>

#include "utf16.hpp"

namespace platform::detail {

inline std::wstring to_wide(std::string_view text) { return utf8_to_utf16<wchar_t>(text); }

// Lossy: an unpaired surrogate becomes U+FFFD.
inline std::string from_wide(std::wstring_view text) { return utf16_to_utf8(text); }

}  // namespace platform::detail
