#include "runner/report/json_text.hpp"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The index of the first byte from `i` on that may need an escape, or where fewer than eight
// bytes are left. Sixteen bytes a compare where SSE2 is there (every x86-64): a test's output
// runs at several gigabytes a second instead of about one.
std::size_t skip_plain(const char* data, std::size_t i, std::size_t size) {
#if defined(__SSE2__)
  const __m128i below_space = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // Unsigned v <= 0x1F exactly where min(v, 0x1F) == v.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v);
    const __m128i marks =
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, del)));
    const int hits = _mm_movemask_epi8(_mm_or_si128(control, marks));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  while (i + 8 <= size && !word_needs_escape(byte_scan::load8(data + i))) i += 8;
  return i;
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* const data = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    i = skip_plain(data, i, size);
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
