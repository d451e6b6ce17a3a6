#pragma once
// Shared by the platform tests: the child helper's path and a way to change our own
// environment.

#include <cstdlib>
#include <string>

#include "platform/fs.hpp"

#ifdef _WIN32
#include <windows.h>

#include "utf16.hpp"
#endif

namespace platform_test {

// The child helper is built into the same folder as the test executable.
inline std::string child_path() {
  auto exe = platform::current_exe_path();
  if (!exe) return CHILD_NAME;
  const std::string& path = exe.value();
  auto cut = path.find_last_of("/\\");
  return platform::join_path(path.substr(0, cut), CHILD_NAME);
}

inline void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
  // The wide call: the C runtime's narrow one would read UTF-8 in the ANSI code page.
  SetEnvironmentVariableW(platform::detail::utf8_to_utf16<wchar_t>(name).c_str(),
                          platform::detail::utf8_to_utf16<wchar_t>(value).c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name) {
#ifdef _WIN32
  SetEnvironmentVariableW(platform::detail::utf8_to_utf16<wchar_t>(name).c_str(), nullptr);
#else
  unsetenv(name.c_str());
#endif
}

}  // namespace platform_test
