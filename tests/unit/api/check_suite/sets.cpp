// Sets declared where they are written, and the suite's main: INTAKE_TEST_MAIN in this one file
// runs the tests of all three.

#include <span>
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

// The files' tables, both named `tests`, hold each its own file's tests.
std::span<const runner::StaticTest* const> checks_table();
std::span<const runner::StaticTest* const> threads_table();
INTAKE_TEST(tables_are_each_files_own) {
  INTAKE_CHECK_EQ(checks_table().size(), 6u);
  INTAKE_CHECK_EQ(checks_table().front()->name, "c_strings");
  INTAKE_CHECK_EQ(threads_table().size(), 5u);
  INTAKE_CHECK_EQ(threads_table().front()->name, "plain_thread_check");
}

INTAKE_TEST_MAIN()
