#pragma once
// Shared by the platform tests: the child helper's path. (Changes to our own environment go
// through test_support::EnvGuard.)

#include <string>

#include "platform/fs.hpp"

namespace platform_test {

// The child helper is built into the same folder as the test executable.
inline std::string child_path() {
  auto exe = platform::current_exe_path();
  if (!exe) return CHILD_NAME;
  const std::string& path = exe.value();
  auto cut = path.find_last_of("/\\");
  return platform::join_path(path.substr(0, cut), CHILD_NAME);
}

}  // namespace platform_test
