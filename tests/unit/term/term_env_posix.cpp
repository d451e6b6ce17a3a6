/*
 * Sets, clears and reads environment variables for the terminal tests through the POSIX calls; an
 * absent variable reads back as nullopt, a set but empty one as an empty string.
 */
#include <cstdlib>

#include "term_env.hpp"

namespace term_test {

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void set_env_not_text(const std::string& name) { ::setenv(name.c_str(), "ab\xff\xfe", 1); }
void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

std::optional<std::string> raw_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace term_test
