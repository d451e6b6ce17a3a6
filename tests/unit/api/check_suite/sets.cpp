// Sets declared where they are written, and the suite's main: INTAKE_TEST_MAIN in this one file
// runs the tests of all three.

#include <string>
#include <vector>

#include "runner/suite.hpp"

namespace {

struct Square {
  const char* name;
  int in, out;
};
const std::vector<Square> squares = {{"one", 1, 1}, {"three", 3, 10}};

}  // namespace

INTAKE_TEST_SET(squared, squares, const Square& row) { INTAKE_CHECK_EQ(row.in * row.in, row.out); }

INTAKE_TEST_TYPES(default_is_empty, T, int, std::string, std::vector<int>) { INTAKE_CHECK(T{} == T{}); }

INTAKE_TEST_MAIN()
