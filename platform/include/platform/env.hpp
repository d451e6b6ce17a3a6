#pragma once
// Environment variables. On Windows the wide environment is converted at this boundary.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct EnvValue {
  std::string text;   // UTF-8; converted lossily when `valid` is false
  bool valid = true;  // the value is valid text (UTF-8 on POSIX, UTF-16 on Windows)
};

// nullopt when the variable is unset.
std::optional<EnvValue> env_get(std::string_view name);
// The value when the variable is set and valid text, else nullopt.
std::optional<std::string> env_text(std::string_view name);
// The value as a path for the file functions here, nullopt when unset. On POSIX the bytes
// unchanged, text or not, since a file name need not be text; on Windows the UTF-8 form.
std::optional<std::string> env_path(std::string_view name);
// Names of all variables that start with `prefix` (the prefix included), in environment order.
std::vector<std::string> env_names_with_prefix(std::string_view prefix);
// The user's home directory, when the platform reports one.
std::optional<std::string> home_dir();

}  // namespace platform
