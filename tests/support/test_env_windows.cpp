/*
 * Converts names and values between the tests' UTF-8 and the UTF-16 of the Win32 environment
 * calls, in both directions.
 */
#include <windows.h>

#include <vector>

#include "test_env.hpp"

namespace test_support {
namespace {

std::wstring wide(const std::string& utf8) {
  // The conversion call treats a length of 0 as an error, so empty text is answered before it.
  if (utf8.empty()) return {};
  // The first call only measures, the second fills. With the length passed explicitly, no
  // terminator is counted or written.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

void set_env(const std::string& name, const std::string& utf8_value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(utf8_value).c_str());
}

// A lone high surrogate is not valid UTF-16.
void set_env_not_text(const std::string& name) {
  const wchar_t value[] = {L'a', static_cast<wchar_t>(0xD800), L'b', L'\0'};
  SetEnvironmentVariableW(wide(name).c_str(), value);
}

// A null value removes the variable, where an empty string would be a value to set.
void unset_env(const std::string& name) { SetEnvironmentVariableW(wide(name).c_str(), nullptr); }

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wname = wide(name);
  // A size of 0 is told apart by the error code alone, so one left by an earlier call must not be
  // there.
  SetLastError(0);
  const DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> buffer(size);
  // The size asked for includes the terminator, the length returned here does not: "abc" gives 4,
  // then 3.
  const DWORD length = GetEnvironmentVariableW(wname.c_str(), buffer.data(), size);
  return narrow(std::wstring(buffer.data(), length));
}

}  // namespace test_support
