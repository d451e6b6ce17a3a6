// A child for the Windows-only tests: it reports what it received, in a form the parent
// compares byte for byte. Written straight to the standard output handle, so no C runtime
// translation can touch the bytes.
//   args           "crt[<arg>]\n" for every argument after "args" as the C runtime split the
//                  command line, then "own[<arg>]\n" for every one as process_arguments gives it
//   env NAME...    for each NAME, every entry of the environment block whose name equals NAME
//                  ignoring case, as "<entry>\n" in block order
//   exit CODE      ends with that exit code
//   is-terminal    "1" when stdout_is_terminal() holds, else "0"
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/args.hpp"
#include "platform/stdio.hpp"

namespace {

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

void put(std::string_view bytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
      ExitProcess(3);
    }
    bytes.remove_prefix(written);
  }
}

bool same_name_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

void print_environment_entries(std::wstring_view name) {
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::wstring_view text(entry);
    // Entries such as "=C:=C:\\" start with '=': their name runs to the second '='.
    const auto eq = text.find(L'=', 1);
    if (eq != std::wstring_view::npos && same_name_ignoring_case(text.substr(0, eq), name)) {
      put(utf8(text));
      put("\n");
    }
  }
  FreeEnvironmentStringsW(block);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  platform::prepare_standard_streams();
  if (argc < 2) return 2;
  const std::wstring_view mode = argv[1];
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) put("crt[" + utf8(argv[i]) + "]\n");
    const platform::ProcessArguments own = platform::process_arguments(0, nullptr);
    if (own.error) {
      put("own error at " + std::to_string(own.error->index) + ": " + own.error->lossy + "\n");
      return 0;
    }
    for (std::size_t i = 2; i < own.args.size(); ++i) put("own[" + own.args[i] + "]\n");
    return 0;
  }
  if (mode == L"env") {
    for (int i = 2; i < argc; ++i) print_environment_entries(argv[i]);
    return 0;
  }
  if (mode == L"exit" && argc == 3) {
    ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
  }
  if (mode == L"is-terminal") {
    put(platform::stdout_is_terminal() ? "1" : "0");
    return 0;
  }
  return 2;
}
