/*
 * Declares `twice` again, as first.cpp does, beside `once`.
 */
#include "runner/suite.hpp"

namespace second {
INTAKE_TEST(once) {}
INTAKE_TEST(twice) {}
}  // namespace second
