// The environment logic both platforms share; the bodies that read the environment are in
// env_posix.cpp and env_windows.cpp.

#include "platform/env.hpp"

#include "env_name.hpp"

namespace platform {

namespace detail {

bool usable_env_name(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace detail

std::optional<std::string> env_text(std::string_view name) {
  auto value = env_get(name);
  if (!value || !value->valid) return std::nullopt;
  return std::move(value->text);
}

}  // namespace platform
