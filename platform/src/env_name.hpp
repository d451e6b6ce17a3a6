#pragma once
// Which names are worth asking the system for: "=" ends a name in the environment block and
// a NUL ends the C string, so either would look up some other variable.

#include <string_view>

namespace platform::detail {

bool usable_env_name(std::string_view name);

}  // namespace platform::detail
