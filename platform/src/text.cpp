#include "platform/text.hpp"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the leading run of ASCII bytes, eight at a time where it can.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

struct Step {
  std::size_t length;  // bytes taken
  bool valid;          // a well-formed sequence; else a maximal ill-formed subsequence
};

// Decodes one sequence at p[0] (a byte >= 0x80) by the table of well-formed UTF-8 byte
// sequences. An ill-formed sequence ends at the first byte that cannot continue it, so that
// byte starts the next step: this is the maximal-subpart practice.
Step step_at(const unsigned char* p, std::size_t n) noexcept {
  const unsigned char b = p[0];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;  // no overlong forms
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};  // a continuation byte, C0, C1 or F5..FF can start nothing
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= n || p[i] < lo || p[i] > hi) return {i, false};
    lo = 0x80;
    hi = 0xBF;
  }
  return {i, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i += ascii_prefix(p + i, n - i);
    if (i == n) break;
    Step s = step_at(p + i, n - i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

void append_lossy_utf8(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::size_t run = 0;  // start of the well-formed run not yet copied
  while (i < n) {
    i += ascii_prefix(p + i, n - i);
    if (i == n) break;
    Step s = step_at(p + i, n - i);
    if (!s.valid) {
      out.append(bytes.data() + run, i - run);
      out.append(replacement);
      run = i + s.length;
    }
    i += s.length;
  }
  out.append(bytes.data() + run, n - run);
}

LossyText::LossyText(std::string_view bytes) : view_(bytes) {
  if (is_valid_utf8(bytes)) return;
  converted_ = lossy_utf8(bytes);
  view_ = converted_;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_lossy_utf8(out, bytes);
  return out;
}

}  // namespace platform
