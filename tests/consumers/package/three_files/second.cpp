/*
 * One test prints before comparing doubles within a tolerance; the other is ignored.
 */
#include <iostream>

#include "runner/suite.hpp"

INTAKE_TEST(greets) {
  std::cout << "hello\n";
  INTAKE_EXPECT_NEAR(0.1 + 0.2, 0.3, 1e-9);
}

INTAKE_TEST(waits_for_the_network, runner::ignore("needs a network")) {}
