/*
 * Reads the process environment through getenv and environ, and finds the home directory from HOME
 * or else the user database. Names are checked before each lookup, and text that is not UTF-8 is
 * flagged, passed on raw or refused, depending on the function.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "env_name.hpp"
#include "platform/env.hpp"
#include "platform/text.hpp"

extern char** environ;

namespace platform {

std::optional<EnvValue> env_get(std::string_view name) {
  if (!detail::usable_env_name(name)) return std::nullopt;
  const char* raw = std::getenv(std::string(name).c_str());
  if (!raw) return std::nullopt;
  std::string_view bytes(raw);
  if (is_valid_utf8(bytes)) return EnvValue{std::string(bytes), true};
  return EnvValue{lossy_utf8(bytes), false};
}

std::optional<std::string> env_path(std::string_view name) {
  if (!detail::usable_env_name(name)) return std::nullopt;
  const char* raw = std::getenv(std::string(name).c_str());
  if (!raw) return std::nullopt;
  // The bytes stay exactly as they are, UTF-8 or not, so the path still names the same file.
  return std::string(raw);
}

std::vector<std::string> env_names_with_prefix(std::string_view prefix) {
  std::vector<std::string> names;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    if (name.substr(0, prefix.size()) == prefix) names.push_back(lossy_utf8(name));
  }
  return names;
}

std::optional<std::string> home_dir() {
  // env_text yields nothing for a HOME that is not UTF-8, so that case falls through like an empty
  // one.
  if (auto home = env_text("HOME"); home && !home->empty()) return home;
  // No HOME: ask the user database, as login shells do.
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
    // ERANGE means the entry did not fit: 1024 doubles to 2048 and so on, until a buffer of 1 MiB
    // or more also fails.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    // A user without an entry gives rc 0 with found left null.
    if (rc != 0 || !found || !pw.pw_dir || !*pw.pw_dir) return std::nullopt;
    std::string_view dir(pw.pw_dir);
    if (!is_valid_utf8(dir)) return std::nullopt;
    return std::string(dir);
  }
}

}  // namespace platform
