#include "runner/report/json_text.hpp"

#include <array>
#include <cstdint>

#include "platform/text.hpp"
#include "runner/report/byte_scan.hpp"

namespace runner {
namespace {

// 0: copied as it stands; 'u': \u00xx; anything else: the letter after the backslash.
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = 'u';
  table[0x08] = 'b';
  table[0x09] = 't';
  table[0x0A] = 'n';
  table[0x0C] = 'f';
  table[0x0D] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  table[0x7F] = 'u';
  return table;
}

constexpr std::array<char, 256> kEscape = make_escape_table();

bool word_needs_escape(std::uint64_t word) {
  using namespace byte_scan;
  return (has_less(word, 0x20) | has_byte(word, '"') | has_byte(word, '\\') | has_byte(word, 0x7F)) != 0;
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* const data = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    while (i + 8 <= size && !word_needs_escape(byte_scan::load8(data + i))) i += 8;
    if (i == size) break;
    const auto byte = static_cast<unsigned char>(data[i]);
    const char escape = kEscape[byte];
    if (escape == 0) continue;
    // Plain bytes go out as one run.
    out.append(data + run_start, i - run_start);
    run_start = i + 1;
    if (escape == 'u') {
      const char seq[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(seq, sizeof seq);
    } else {
      const char seq[2] = {'\\', escape};
      out.append(seq, sizeof seq);
    }
  }
  out.append(data + run_start, size - run_start);
}

void append_json_string(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() + 2);
  out += '"';
  if (platform::is_valid_utf8(bytes)) {
    append_json_escaped(out, bytes);
  } else {
    append_json_escaped(out, platform::lossy_utf8(bytes));
  }
  out += '"';
}

}  // namespace runner
