/*
 * Reads the environment through the wide API and converts it to UTF-8. The single-variable lookups
 * all go through env_get, while the prefix search walks a snapshot of the whole block.
 */
#include <windows.h>

#include <vector>

#include "env_name.hpp"
#include "platform/env.hpp"
#include "win_text.hpp"

namespace platform {

std::optional<EnvValue> env_get(std::string_view name) {
  if (!detail::usable_env_name(name)) return std::nullopt;
  const std::wstring wide_name = detail::to_wide(name);
  std::vector<wchar_t> buf(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // An empty value also returns 0; only the last error, cleared before the call, tells it from
    // an unset name.
    if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // On success n leaves out the NUL: 255 characters fit in 256, while 256 characters return 257
    // and go round again.
    if (n < buf.size()) {
      bool valid = true;
      std::string text = detail::utf16_to_utf8(std::wstring_view(buf.data(), n), &valid);
      return EnvValue{std::move(text), valid};
    }
    buf.resize(n);  // n is the size needed, its terminating NUL included
  }
}

std::optional<std::string> env_path(std::string_view name) {
  auto value = env_get(name);
  if (!value) return std::nullopt;
  // The valid flag is dropped here, so ill-formed text still comes back as converted.
  return std::move(value->text);
}

std::vector<std::string> env_names_with_prefix(std::string_view prefix) {
  std::vector<std::string> names;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (!block) return names;
  // Each entry ends with a NUL, and an empty entry ends the block.
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    std::wstring_view text(entry);
    // Names such as "=C:" (the per-drive directories) start with '=': look past it.
    std::size_t eq = text.find(L'=', 1);
    std::string name = detail::from_wide(text.substr(0, eq));
    if (name.compare(0, prefix.size(), prefix) == 0 && name.size() >= prefix.size()) {
      names.push_back(std::move(name));
    }
  }
  ::FreeEnvironmentStringsW(block);
  return names;
}

std::optional<std::string> home_dir() {
  if (auto profile = env_text("USERPROFILE"); profile && !profile->empty()) return profile;
  auto drive = env_text("HOMEDRIVE");
  auto path = env_text("HOMEPATH");
  // HOMEPATH has no drive of its own, so both are needed: "C:" and "\Users\me" give "C:\Users\me".
  if (drive && path && !path->empty()) return *drive + *path;
  return std::nullopt;
}

}  // namespace platform
