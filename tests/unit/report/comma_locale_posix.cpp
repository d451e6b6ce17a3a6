#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <memory>

#include "comma_locale.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "report_support.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace report_test {
namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool try_global(const char* name) {
#if defined(__SANITIZE_ADDRESS__)
  // The C library keeps its LOCPATH list for the life of the process.
  __lsan::ScopedDisabler keep_for_the_process;
#endif
  try {
    std::locale::global(std::locale(name));  // also sets the C locale, the locale being named
  } catch (const std::exception&) {
    return false;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f", 1.5);
  return std::string(buf) == "1,50";
}

// Compiled into a directory of our own and found through LOCPATH, so the machine's locale
// set stays as it is.
std::optional<std::string> compile_locale() {
  static std::unique_ptr<platform::TempDir> dir;
  auto localedef = find_tool({"/usr/bin/localedef", "/bin/localedef"});
  if (!localedef) return "localedef is not installed";
  if (!dir) {
    auto made = platform::TempDir::create();
    if (!made) return made.error().debug();
    dir = std::make_unique<platform::TempDir>(std::move(made).value());
  }
  const std::string target = dir->path() + "/" + kName;
  const platform::Output out = run_tool(*localedef, {"-i", "de_DE", "-f", "UTF-8", target}, {});
  // localedef answers 1 for warnings while still writing the locale.
  if (out.status.code > 1) return "localedef failed: " + out.stderr_bytes;
  ::setenv("LOCPATH", dir->path().c_str(), 1);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> use_comma_locale() {
  if (try_global(kName)) return std::nullopt;
  if (auto why = compile_locale()) return "no de_DE.UTF-8 locale: " + *why;
  if (try_global(kName)) return std::nullopt;
  return "de_DE.UTF-8 could not be made the global locale";
}

void use_classic_locale() { std::locale::global(std::locale::classic()); std::setlocale(LC_ALL, "C"); }

}  // namespace report_test
