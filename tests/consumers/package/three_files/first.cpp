/*
 * A plain check, and a set of rows pairing inputs with their expected squares.
 */
#include <vector>

#include "runner/suite.hpp"

INTAKE_TEST(adds_up) { INTAKE_CHECK_EQ(2 + 2, 4); }

struct Square {
  const char* name;
  int in, out;
};
const std::vector<Square> squares = {{"one", 1, 1}, {"two", 2, 4}};

INTAKE_TEST_SET(squared, squares, const Square& row) { INTAKE_EXPECT_EQ(row.in * row.in, row.out); }
