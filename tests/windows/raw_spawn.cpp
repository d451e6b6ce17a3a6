/*
 * Runs one child process to its end and collects its exit code, main thread id and output.
 * spawn_raw hands the child inheritable handles, waits, and only then reads the temporary files
 * back through those same handles, since closing the last one deletes the file. A handle given by
 * the caller is passed on but neither read nor closed here.
 */
#include "raw_spawn.hpp"

#include <stdexcept>

namespace wintest {
namespace {

// Closes its handle on exceptions too; copying is barred because two owners would close it twice.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// A temporary file that children can inherit and that vanishes when closed.
HANDLE inheritable_temp_file() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"wst", 0, name) == 0) {
    throw std::runtime_error("no temporary file");
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // GetTempFileNameW with 0 has already created the file, so CREATE_ALWAYS empties and opens it
  // where CREATE_NEW would fail.
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a temporary file");
  return h;
}

std::string read_all_from_start(HANDLE h) {
  // The child's inherited handle shares this file position, so its writes leave it at the end;
  // without the rewind nothing would be read.
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

}  // namespace

std::wstring wide(const std::string& text) {
  // The API treats a zero length as an error. Otherwise the first call measures and the second
  // converts, with no terminator counted: "ü" is 2 bytes in, 1 unit out.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

RawRun spawn_raw(const std::wstring& program, const std::wstring& command_line, HANDLE out_handle) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  Handle out(out_handle ? nullptr : inheritable_temp_file());
  Handle err(inheritable_temp_file());
  if (out_handle) SetHandleInformation(out_handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out_handle ? out_handle : out.get();
  si.hStdError = err.get();
  std::wstring line = command_line;  // CreateProcessW may write into it
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                      nullptr, &si, &pi)) {
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
  }
  // Nothing here drains out_handle during the wait, so a child that fills a pipe given there
  // blocks unless another thread reads it.
  WaitForSingleObject(pi.hProcess, INFINITE);
  RawRun run;
  GetExitCodeProcess(pi.hProcess, &run.exit_code);
  run.main_thread_id = pi.dwThreadId;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (!out_handle) run.out = read_all_from_start(out.get());
  run.err = read_all_from_start(err.get());
  return run;
}

}  // namespace wintest
