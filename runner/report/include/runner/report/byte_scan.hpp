#pragma once
// Eight bytes at a time: whether a word holds a byte that needs a closer look, so that long
// runs of plain text are skipped at memory speed. Each test may report a word that holds a
// match in a lower byte too broadly, never a word without one.

#include <cstdint>
#include <cstring>

namespace runner::byte_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ull;

inline std::uint64_t load8(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Non-zero when some byte of `word` is zero.
constexpr std::uint64_t has_zero(std::uint64_t word) noexcept { return (word - kOnes) & ~word & kHigh; }
// Non-zero when some byte of `word` equals `byte`.
constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char byte) noexcept {
  return has_zero(word ^ (kOnes * byte));
}
// Non-zero when some byte of `word` is below `bound` (bound at most 0x80).
constexpr std::uint64_t has_less(std::uint64_t word, unsigned char bound) noexcept {
  return (word - kOnes * bound) & ~word & kHigh;
}

}  // namespace runner::byte_scan
