#pragma once
// The platform's rules for naming a built executable, shared by locate.cpp and its POSIX and
// Windows bodies.

#include <string_view>

namespace platform::locate_rules {

// Appended to an executable's name: ".exe" on Windows, nothing elsewhere.
extern const std::string_view executable_suffix;
// The characters that separate path components ('/' on POSIX, '/' and '\\' on Windows).
extern const std::string_view path_separators;

}  // namespace platform::locate_rules
