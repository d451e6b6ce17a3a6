// Not part of the build: compiled by expect_compile_error.cmake, which wants it refused.
#include "runner/declare.hpp"

INTAKE_TEST(same_name) {}
INTAKE_TEST(other, runner::named("same_name")) {}
INTAKE_TEST(unique) {}

INTAKE_TEST_TABLE(table);
