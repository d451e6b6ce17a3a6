#pragma once
// Every variable the parse may read, unset for the test's duration and restored after it,
// so the developer's own environment cannot change a result.

#include "test_env.hpp"

namespace cli_test {

class CleanRunnerEnv {
 public:
  CleanRunnerEnv() {
    for (const char* name :
         {"INTAKE_TEST_NOCAPTURE", "INTAKE_TEST_SHUFFLE", "INTAKE_TEST_SHUFFLE_SEED", "INTAKE_TEST_TIME_UNIT",
          "INTAKE_TEST_TIME_INTEGRATION", "INTAKE_TEST_TIME_DOCTEST", "INTAKE_UNSTABLE_OPTIONS", "INTAKE_TEST_ISOLATE",
          "INTAKE_TEST_TIMEOUT", "INTAKE_TEST_RETRIES", "INTAKE_TEST_REPEAT", "TESTBRIDGE_TEST_ONLY",
          "INTAKE_TEST_HISTORY", "INTAKE_TEST_LAST_FAILED", "INTAKE_TEST_SCHEDULE"})
      guard_.unset(name);
  }

 private:
  test_support::EnvGuard guard_;
};

}  // namespace cli_test
