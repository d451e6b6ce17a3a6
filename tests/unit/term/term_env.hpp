#pragma once
// The terminal variables cleared for one test and restored afterwards, so the developer's own
// TERM or TERMINFO cannot change a result; HOME saved too (tests may point it elsewhere).

#include "test_env.hpp"

namespace term_test {

class TermEnv {
 public:
  TermEnv() {
    guard_.save("HOME");
    for (const char* name : {"TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON"}) guard_.unset(name);
  }

 private:
  test_support::EnvGuard guard_;
};

}  // namespace term_test
