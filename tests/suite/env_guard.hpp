#pragma once
// Changes the process environment for one test and puts it back afterwards. The environment
// is process-global: the tests that use this run serially in one executable.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace suite_test {

// Raw platform operations (POSIX and Windows bodies in separate files). On Windows they act on
// the Win32 environment, which the platform layer reads and children inherit.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
std::optional<std::string> get_env(const std::string& name);

class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    // Newest first, so a variable changed twice ends with its first saved value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) set_env(it->first, *it->second);
      else unset_env(it->first);
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    set_env(name, value);
  }
  void unset(const std::string& name) {
    remember(name);
    unset_env(name);
  }

 private:
  void remember(const std::string& name) { saved_.emplace_back(name, get_env(name)); }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace suite_test
