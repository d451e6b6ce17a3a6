#pragma once
// UTF-8 <-> UTF-16 conversion for the Windows boundary. Written as templates over the code
// unit type so that the same code serves wchar_t on Windows and char16_t in the tests that
// run everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Converts UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD and clears `*valid`
// (when given); everything else converts exactly.
template <class Unit>
std::string utf16_to_utf8(std::basic_string_view<Unit> in, bool* valid = nullptr) {
  std::string out;
  out.reserve(in.size());
  if (valid) *valid = true;
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::uint32_t u = static_cast<std::uint16_t>(in[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size()) {
      std::uint32_t next = static_cast<std::uint16_t>(in[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (valid) *valid = false;
      u = 0xFFFD;
    }
    append_utf8(out, u);
  }
  return out;
}

// Strict conversion: nullopt when the input holds an unpaired surrogate.
template <class Unit>
std::optional<std::string> utf16_to_utf8_strict(std::basic_string_view<Unit> in) {
  bool valid = true;
  std::string out = utf16_to_utf8(in, &valid);
  if (!valid) return std::nullopt;
  return out;
}

// Converts UTF-8 to UTF-16; each maximal ill-formed subsequence becomes U+FFFD, as in
// lossy_utf8.
template <class Unit>
std::basic_string<Unit> utf8_to_utf16(std::string_view in) {
  std::basic_string<Unit> out;
  out.reserve(in.size());
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out.push_back(static_cast<Unit>(b));
      ++i;
      continue;
    }
    std::size_t need = 0;
    std::uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0Fu;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07u;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(static_cast<Unit>(0xFFFD));
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      if (j >= in.size() || byte(j) < lo || byte(j) > hi) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (byte(j) & 0x3Fu);
      lo = 0x80;
      hi = 0xBF;
    }
    if (!complete) {
      out.push_back(static_cast<Unit>(0xFFFD));
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<Unit>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<Unit>(cp));
    }
    i = j;
  }
  return out;
}

}  // namespace platform::detail
