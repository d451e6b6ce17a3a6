#pragma once
// The seeded shuffle of the test list, keyed by SipHash-1-3 with a zero key.

#include <cstdint>
#include <string_view>
#include <vector>

#include "runner/test.hpp"

namespace runner {

// SipHash with `compression` rounds per 8-byte block and `finalization` rounds at the end, as
// published by Aumasson and Bernstein; the shuffle uses 1 and 3.
std::uint64_t siphash(int compression, int finalization, std::uint64_t k0, std::uint64_t k1,
                      std::string_view bytes) noexcept;

inline std::uint64_t siphash13(std::string_view bytes) noexcept { return siphash(1, 3, 0, 0, bytes); }

// Reorders `order` (positions into `entries`) from `seed`; the same seed and list always give the
// same order. Every descriptor's name and fill rule feed a digest that keys the swaps.
void shuffle_tests(std::vector<std::size_t>& order, const std::vector<TestEntry>& entries, std::uint64_t seed);

}  // namespace runner
