/*
 * Reorders test positions reproducibly from a seed. shuffle_tests serialises the tests into one
 * message, hashes it into a digest, and draws each swap from a hash of the previous state and that
 * digest, so the same seed with the same tests in the same order repeats the result. The byte
 * helpers fix little-endian order, keeping it independent of the host.
 */
#include "runner/driver/shuffle.hpp"

#include <string>
#include <utility>

namespace runner {

namespace {

// Needs b between 1 and 63, since shifting 64 bits by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m, int rounds) noexcept {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) noexcept {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

void append_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::uint64_t siphash(int compression, int finalization, std::uint64_t k0, std::uint64_t k1,
                      std::string_view bytes) noexcept {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t length = bytes.size();
  // With 13 bytes, whole is 8 and the last block carries 5 bytes plus the length 13. A multiple of
  // 8 still gets a last block, holding just the length.
  const std::size_t whole = length - length % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le(data + i, 8), compression);
  // The last block: the remaining bytes, the length's low byte in the top position.
  const std::uint64_t last = load_le(data + whole, length - whole) | (static_cast<std::uint64_t>(length) << 56);
  s.absorb(last, compression);
  s.v2 ^= 0xff;
  for (int i = 0; i < finalization; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Every position in order must be a valid index into entries.
void shuffle_tests(std::vector<std::size_t>& order, const std::vector<TestEntry>& entries, std::uint64_t seed) {
  const std::size_t n = order.size();
  std::string message;
  append_u64(message, n);
  for (std::size_t position : order) {
    const TestDescriptor& desc = entries[position].desc;
    append_u64(message, 2);
    message += desc.name;
    message.push_back(static_cast<char>(0xff));
    append_u64(message, static_cast<std::uint64_t>(desc.fill));
  }
  const std::uint64_t names_digest = siphash13(message);

  std::uint64_t state = seed;
  std::string block;
  for (std::size_t i = 0; i < n; ++i) {
    block.clear();
    append_u64(block, state);
    append_u64(block, names_digest);
    state = siphash13(block);
    // Picks from the places not yet settled: with n 5, i 2 and state 10, 10 % 3 is 1, so j is 3.
    // The divisor is at least 1.
    const std::size_t j = i + static_cast<std::size_t>(state % static_cast<std::uint64_t>(n - i));
    std::swap(order[i], order[j]);
  }
}

}  // namespace runner
