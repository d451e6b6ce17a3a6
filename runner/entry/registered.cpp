// The entry for the registered tests: every test declared in any file of the executable.

#include "platform/stdio.hpp"
#include "runner/declare.hpp"
#include "runner/registry.hpp"

namespace runner {

int test_main(int argc, char** argv) {
  // A name declared twice is reported before anything else is read.
  platform::prepare_standard_streams();
  return test_main(argc, argv, registered_tests());
}

}  // namespace runner
