/*
 * Exercises GoogleTest with plain tests, a disabled one, a fixture and a value-parameterised
 * suite.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

TEST(Suite, Greets) {
  std::cout << "hello from a passing test\n";
}

TEST(Suite, AddsUp) {
  const int sum = 2 + 2;
  EXPECT_EQ(sum, 5);
}

TEST(Suite, DISABLED_TalksToTheNetwork) {}

struct Scratch : testing::Test {
  void SetUp() override { lines.push_back("first"); }
  void TearDown() override { std::cout << "torn down\n"; }
  std::vector<std::string> lines;
};

// Each test gets a fresh fixture and SetUp runs first, so the size here is 2.
TEST_F(Scratch, KeepsLines) {
  lines.push_back("second");
  EXPECT_EQ(lines.size(), 2u);
}

struct Square {
  const char* name;
  int in, out;
};
struct Squares : testing::TestWithParam<Square> {};

TEST_P(Squares, Squares) {
  EXPECT_EQ(GetParam().in * GetParam().in, GetParam().out);
}

// The lambda turns `name` into the test suffix, giving All/Squares.Squares/three, so names must be
// unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, Squares,
                         testing::Values(Square{"one", 1, 1}, Square{"three", 3, 9}, Square{"two", 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });
