/*
 * Shows the runner's macros on plain tests, an ignored one, a fixture and a table of rows.
 */
#include <iostream>
#include <string>
#include <vector>

#include "runner/suite.hpp"

INTAKE_TEST(greets) {
  std::cout << "hello from a passing test\n";  // shown with --show-output
}

INTAKE_TEST(adds_up) {
  const int sum = 2 + 2;
  INTAKE_CHECK_EQ(sum, 5);
}

INTAKE_TEST(talks_to_the_network, runner::ignore("needs a network")) {}

struct Scratch {  // set up before the test, torn down after it
  Scratch() { lines.push_back("first"); }
  ~Scratch() { std::cout << "torn down\n"; }
  std::vector<std::string> lines;
};

// The constructor has already stored "first", so this push brings the size to 2.
INTAKE_TEST_FIXTURE(keeps_lines, Scratch) {
  fixture.lines.push_back("second");
  INTAKE_CHECK_EQ(fixture.lines.size(), 2u);
}

struct Square {
  const char* name;
  int in, out;
};
const std::vector<Square> rows = {{"one", 1, 1}, {"three", 3, 9}, {"two", 2, 4}};

// The check squares `in`, so the row {"three", 3, 9} passes as 3 * 3 = 9.
INTAKE_TEST_SET(squares, rows, const Square& row) { INTAKE_CHECK_EQ(row.in * row.in, row.out); }

INTAKE_TEST_MAIN()
