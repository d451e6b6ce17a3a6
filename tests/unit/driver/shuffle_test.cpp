/*
 * Pins the hash and the seeded test order to fixed values. The SipHash tests run messages of
 * counting bytes through the general function and the 1-3 shorthand; the shuffle tests reorder a
 * list of indices into the intake table and map it back to names. A change to the digest or to the
 * way a seed is used shows up as a different order for a known seed.
 */
#include <gtest/gtest.h>

#include <string>

#include "recording.hpp"
#include "runner/driver/shuffle.hpp"

namespace {

// Byte i has the value i, so a message starts with a NUL; it is built by push_back because a C
// string would end there.
std::string counting_bytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// The key bytes 00..0f read as two little-endian 64-bit words: byte 00 is the lowest of the first
// word, 08 the lowest of the second.
constexpr std::uint64_t paper_k0 = 0x0706050403020100ULL;
constexpr std::uint64_t paper_k1 = 0x0f0e0d0c0b0a0908ULL;

struct Vector {
  std::size_t length;
  std::uint64_t expected;
};

// SipHash-2-4 with the key 00..0f over the messages 00..(length-1): the published vectors
// (the paper's appendix gives the 15-byte one; the reference table the others).
TEST(SipHash, TwoFourMatchesThePublishedVectors) {
  // SipHash reads 8-byte blocks, so 7, 8 and 9 lie around one block boundary and 15 and 16 around
  // the next; 63 is seven full blocks and a tail of 7 bytes.
  const Vector vectors[] = {{0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {7, 0xab0200f58b01d137ULL},
                            {8, 0x93f5f5799a932462ULL}, {9, 0x9e0082df0ba9e4b0ULL}, {15, 0xa129ca6149be45e5ULL},
                            {16, 0x3f2acc7f57c29bdbULL}, {63, 0x958a324ceb064572ULL}};
  for (const Vector& v : vectors) {
    EXPECT_EQ(runner::siphash(2, 4, paper_k0, paper_k1, counting_bytes(v.length)), v.expected) << v.length;
  }
}

// SipHash-1-3 has no published table: these come from siphash_vectors.py, an independent
// implementation that first reproduces the published 2-4 vectors.
TEST(SipHash, OneThreeMatchesTheIndependentImplementation) {
  const Vector zero_key[] = {{0, 0xd1fba762150c532cULL}, {1, 0x68a914128e01e473ULL}, {7, 0x2f098ab0c751325aULL},
                             {8, 0xead411e67ebe2eeaULL}, {9, 0x75927f9d95124362ULL}, {15, 0xf30eb725bb91c9eaULL},
                             {16, 0x8972188433a5c5b7ULL}, {63, 0x385d3e39e5f37359ULL}};
  for (const Vector& v : zero_key) EXPECT_EQ(runner::siphash13(counting_bytes(v.length)), v.expected) << v.length;
  const Vector paper_key[] = {{0, 0xabac0158050fc4dcULL}, {8, 0x369095118d299a8eULL}, {15, 0xd320d86d2a519956ULL}};
  for (const Vector& v : paper_key) {
    EXPECT_EQ(runner::siphash(1, 3, paper_k0, paper_k1, counting_bytes(v.length)), v.expected) << v.length;
  }
}

// The table is const and only the indices move: for seed 1 the order becomes 2, 0, 1.
std::vector<std::string> shuffled_names(std::uint64_t seed) {
  const auto table = driver_test::intake_table();
  std::vector<std::size_t> order = {0, 1, 2};
  runner::shuffle_tests(order, table, seed);
  std::vector<std::string> names;
  for (std::size_t i : order) names.push_back(table[i].desc.name);
  return names;
}

TEST(Shuffle, IntakeOrdersForKnownSeeds) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(shuffled_names(0),
            (Names{"message_file_body_accepted", "stdin_body_accepted", "positional_mangled_body_rejected"}));
  EXPECT_EQ(shuffled_names(1),
            (Names{"stdin_body_accepted", "message_file_body_accepted", "positional_mangled_body_rejected"}));
  EXPECT_EQ(shuffled_names(42),
            (Names{"stdin_body_accepted", "positional_mangled_body_rejected", "message_file_body_accepted"}));
}

// The fill code is part of the digest: the same names with right fill shuffle differently for
// at least one of a handful of seeds.
TEST(Shuffle, FillRuleFeedsTheDigest) {
  auto table = driver_test::intake_table();
  auto filled = table;
  for (auto& entry : filled) entry.desc.fill = runner::NameFill::right;
  bool differs = false;
  // Three entries have only six orders, so two different digests can agree on one seed by chance;
  // several seeds are tried and the first difference ends the loop.
  for (std::uint64_t seed = 0; seed < 8 && !differs; ++seed) {
    // Both lists start again in table order for each seed, so a difference can come only from the
    // fill.
    std::vector<std::size_t> a = {0, 1, 2};
    std::vector<std::size_t> b = {0, 1, 2};
    runner::shuffle_tests(a, table, seed);
    runner::shuffle_tests(b, filled, seed);
    differs = a != b;
  }
  EXPECT_TRUE(differs);
}

TEST(Shuffle, EmptyAndSingleLists) {
  const auto table = driver_test::intake_table();
  std::vector<std::size_t> empty;
  runner::shuffle_tests(empty, table, 7);
  EXPECT_TRUE(empty.empty());
  // The list may be shorter than the table: its one element is an index into the table, not a
  // position in the list.
  std::vector<std::size_t> one = {2};
  runner::shuffle_tests(one, table, 7);
  EXPECT_EQ(one, std::vector<std::size_t>{2});
}

}  // namespace
