/*
 * Works directly on the C library's environment, where values are plain bytes and no conversion is
 * needed.
 */
#include <cstdlib>

#include "test_env.hpp"

namespace test_support {

void set_env(const std::string& name, const std::string& utf8_value) {
  ::setenv(name.c_str(), utf8_value.c_str(), 1);
}

// The bytes FF and FE occur nowhere in valid UTF-8.
void set_env_not_text(const std::string& name) { ::setenv(name.c_str(), "ab\xff\xfe", 1); }

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied at once: a later setenv or unsetenv may invalidate the pointer.
  return std::string(value);
}

}  // namespace test_support
