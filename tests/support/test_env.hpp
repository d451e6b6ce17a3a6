#pragma once
// Changes the process environment for one test and puts it back afterwards. The environment
// is process-global: the tests that use this run serially in one executable.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Raw platform operations (POSIX and Windows bodies in separate files). On Windows they act on
// the Win32 environment, not the C runtime's copy: that is what the runner reads and children
// inherit.
void set_env(const std::string& name, const std::string& utf8_value);
void set_env_not_text(const std::string& name);  // a value that is not valid text
void unset_env(const std::string& name);
std::optional<std::string> get_env(const std::string& name);  // nullopt when unset

// Remembers each variable before its first change and restores them all when it goes.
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

  // Only remembers: for a variable the test may change with the free functions.
  void save(const std::string& name) { saved_.emplace_back(name, get_env(name)); }

  void set(const std::string& name, const std::string& utf8_value) {
    save(name);
    set_env(name, utf8_value);
  }
  void unset(const std::string& name) {
    save(name);
    unset_env(name);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
