#pragma once
// Switching the whole process to a locale whose decimal separator is a comma, for the tests
// that show no report number depends on the locale.

#include <optional>
#include <string>

namespace report_test {

// Makes a comma-separator locale the global C++ and C locale. Answers nullopt on success, else
// why it could not (the caller skips).
std::optional<std::string> use_comma_locale();
// Back to the classic "C" locale.
void use_classic_locale();

}  // namespace report_test
