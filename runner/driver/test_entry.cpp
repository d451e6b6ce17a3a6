/*
 * Builds the failure text for a termination status, quoting the code in decimal.
 */
#include <string>

#include "runner/test.hpp"

namespace runner {

std::string termination_error(int code) {
  return "the test returned a termination value with a non-zero status code (" + std::to_string(code) +
         ") which indicates a failure";
}

}  // namespace runner
