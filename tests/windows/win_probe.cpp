// A child for the Windows-only tests: it reports what it received, in a form the parent
// compares byte for byte. Written straight to the standard output handle, so no C runtime
// translation can touch the bytes.
//   args           "crt[<arg>]\n" for every argument after "args" as the C runtime split the
//                  command line, then "own[<arg>]\n" for every one as process_arguments gives it
//   env NAME...    for each NAME, every entry of the environment block whose name equals NAME
//                  ignoring case, as "<entry>\n" in block order
//   exit CODE      ends with that exit code
//   is-terminal    "1" when stdout_is_terminal() holds, else "0"
//   sleep          never ends
//   grandparent F  starts "sleep" as a child of its own, writes both ids ("<own> <child>")
//                  to the file F, then never ends
//   own-and-end F  runs "grandparent F" through Command::run on a thread, waits until F is
//                  written, then calls release_owned() and prints "released\n"
//   output-helper  starts "sleep" with its standard output and error inherited, writes
//                  "sleeper <id>\n" to standard output and "scheduled\n" to standard error,
//                  and ends at once
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/args.hpp"
#include "platform/owned.hpp"
#include "platform/process.hpp"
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

// Starts this program again with "sleep", inheriting the standard handles; its process id.
DWORD start_sleeper() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) ExitProcess(4);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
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
  if (mode == L"sleep") {
    for (;;) Sleep(INFINITE);
  }
  if (mode == L"grandparent" && argc == 3) {
    const DWORD child = start_sleeper();
    {
      std::ofstream ids(argv[2]);
      ids << GetCurrentProcessId() << " " << child << "\n";
    }
    for (;;) Sleep(INFINITE);
  }
  if (mode == L"own-and-end" && argc == 3) {
    const std::string ids = utf8(argv[2]);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::thread([&] {
      platform::Command command(utf8(self));
      command.args({"grandparent", ids});
      static_cast<void>(command.run());
    }).detach();
    for (;;) {
      std::ifstream in(argv[2]);
      std::string line;
      if (std::getline(in, line) && !line.empty()) break;
      Sleep(10);
    }
    platform::release_owned();
    put("released\n");
    ExitProcess(0);
  }
  if (mode == L"output-helper") {
    put("sleeper " + std::to_string(start_sleeper()) + "\n");
    const char scheduled[] = "scheduled\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), scheduled, sizeof scheduled - 1, &written, nullptr);
    return 0;
  }
  return 2;
}
