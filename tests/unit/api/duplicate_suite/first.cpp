// Two files that declare one test name, each in a namespace of its own (so the linker sees no
// clash): refused when the suite starts.

#include "runner/suite.hpp"

namespace first {
INTAKE_TEST(twice) {}
}  // namespace first
