#pragma once
// Shared by the fuzz targets: splitting an input into fields, a terminal that keeps what is
// written, a reference for the lossy UTF-8 conversion, and a way to stop on a broken property.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runner/term/terminal.hpp"

namespace fuzz {

// Fields are separated by this line, so seeds written by hand stay readable.
inline constexpr std::string_view field_separator = "\n--\n";

inline std::vector<std::string_view> split_fields(std::string_view data) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t at = data.find(field_separator);
    if (at == std::string_view::npos) {
      fields.push_back(data);
      return fields;
    }
    fields.push_back(data.substr(0, at));
    data.remove_prefix(at + field_separator.size());
  }
}

// The field at `index`, or empty text past the end.
inline std::string_view field(const std::vector<std::string_view>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string_view();
}

// The byte at `index` of `bytes`, or 0 past the end.
inline std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
  return index < bytes.size() ? static_cast<std::uint8_t>(bytes[index]) : 0;
}

// A broken property ends the run with the message; libFuzzer keeps the input that did it.
[[noreturn]] inline void violated(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property violated: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "detail (%zu bytes): ", detail.size());
    for (const char c : detail) std::fprintf(stderr, "%02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
  }
  std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) violated(what, detail);
}

// Keeps every byte; colour changes are not recorded.
class StringTerminal final : public runner::Terminal {
 public:
  std::string bytes;
  std::size_t writes = 0;

  platform::IoStatus write(std::string_view data) override {
    bytes += data;
    ++writes;
    return std::nullopt;
  }
  platform::IoStatus flush() override { return std::nullopt; }
  platform::Result<bool> set_foreground(runner::TermColor) override { return true; }
  platform::Result<bool> reset() override { return true; }
};

// Reference conversion, written straight from the Unicode Standard's table of well-formed
// byte sequences (Table 3-7) and its "maximal subpart" practice: at each position, the longest
// prefix of a well-formed sequence is one ill-formed subsequence (one U+FFFD), or a single
// byte when not even the first byte can start a sequence. Slow and plain on purpose.
inline std::string reference_lossy(std::string_view in) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 == 0xE0) {
      need = 2, lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
      need = 2;
    } else if (b0 == 0xED) {
      need = 2, hi = 0x9F;
    } else if (b0 == 0xF0) {
      need = 3, lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
      need = 3;
    } else if (b0 == 0xF4) {
      need = 3, hi = 0x8F;
    } else {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken <= need && i + taken < in.size()) {
      const auto b = static_cast<unsigned char>(in[i + taken]);
      const unsigned char low = taken == 1 ? lo : 0x80;
      const unsigned char high = taken == 1 ? hi : 0xBF;
      if (b < low || b > high) break;
      ++taken;
    }
    if (taken == need + 1) {
      out.append(in.substr(i, taken));
    } else {
      out += replacement;
    }
    i += taken;
  }
  return out;
}

inline bool reference_valid_utf8(std::string_view in) { return reference_lossy(in) == in; }

}  // namespace fuzz
