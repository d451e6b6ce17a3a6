/*
 * Changes and reads the process environment for EnvGuard through the C library.
 */
#include <cstdlib>

#include "env_guard.hpp"

namespace suite_test {

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied because a later setenv or unsetenv may invalidate the pointer.
  return std::string(value);
}

}  // namespace suite_test
