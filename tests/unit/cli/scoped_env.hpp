#pragma once
// Sets or clears a process environment variable for one test and restores it afterwards.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace cli_test {

// Raw platform operations (POSIX and Windows bodies in separate files).
void set_env(const std::string& name, const std::string& utf8_value);
void set_env_not_text(const std::string& name);  // a value that is not valid text
void unset_env(const std::string& name);
std::optional<std::string> raw_env(const std::string& name);  // nullopt when unset or not text

class ScopedEnv {
 public:
  explicit ScopedEnv(std::string name) : name_(std::move(name)), saved_(raw_env(name_)) {}
  ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) { set_env(name_, value); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (saved_) set_env(name_, *saved_);
    else unset_env(name_);
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace cli_test

namespace cli_test {

// Every variable the parse may read, unset for the test's duration and restored after it,
// so the developer's own environment cannot change a result.
class CleanRunnerEnv {
 public:
  CleanRunnerEnv() {
    for (std::size_t i = 0; i < names.size(); ++i) {
      saved_[i] = std::make_unique<ScopedEnv>(names[i]);
      unset_env(names[i]);
    }
  }

  static constexpr std::array<const char*, 7> names = {
      "INTAKE_TEST_NOCAPTURE",     "INTAKE_TEST_SHUFFLE",          "INTAKE_TEST_SHUFFLE_SEED",
      "INTAKE_TEST_TIME_UNIT",     "INTAKE_TEST_TIME_INTEGRATION", "INTAKE_TEST_TIME_DOCTEST",
      "INTAKE_UNSTABLE_OPTIONS"};

 private:
  std::array<std::unique_ptr<ScopedEnv>, names.size()> saved_;
};

}  // namespace cli_test
