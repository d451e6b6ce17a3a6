#include <clocale>
#include <cstdio>
#include <locale>

#include "comma_locale.hpp"

namespace report_test {

// The C++ runtime here knows only the classic locale; the C runtime's locale is the one that a
// printf-based formatter would follow, so that is the one switched.
std::optional<std::string> use_comma_locale() {
  for (const char* name : {"de-DE", "German_Germany.1252", "de_DE.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", 1.5);
    if (std::string(buf) == "1,50") return std::nullopt;
  }
  std::setlocale(LC_ALL, "C");
  return "no German locale in the C runtime";
}

void use_classic_locale() { std::setlocale(LC_ALL, "C"); }

}  // namespace report_test
