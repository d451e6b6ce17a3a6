// Command::run on Windows: CreateProcessW with one command line quoted by the C runtime's
// rules, all three standard streams on anonymous pipes, input written and outputs drained on
// threads of their own, then a wait without a time limit. The exit code is the full 32-bit
// value the child ended with.

#include <windows.h>

#include <algorithm>
#include <optional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "win_cmdline.hpp"
#include "win_text.hpp"

namespace platform {

namespace {

class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const noexcept { return h_; }
  HANDLE* out() noexcept { return &h_; }
  HANDLE release() noexcept {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() noexcept {
    if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

void read_to_end(HANDLE pipe, std::string* out) {
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    // ERROR_BROKEN_PIPE is the end of the stream; any other failure ends it the same way.
    if (!::ReadFile(pipe, buf, sizeof buf, &got, nullptr) || got == 0) return;
    out->append(buf, got);
  }
}

// Write errors are ignored: a child that stops reading is its own business. Closing the
// pipe afterwards is what lets the child see the end of its input.
void write_input(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(pipe, bytes.data(), chunk, &written, nullptr) || written == 0) break;
    bytes.remove_prefix(written);
  }
  ::CloseHandle(pipe);
}

struct Joiner {
  std::thread thread;
  ~Joiner() {
    if (thread.joinable()) thread.join();
  }
};

IoError named_error(const char* what, const std::string& program, IoError e) {
  e.message = std::string(what) + " `" + program + "`: " + e.message;
  return e;
}

IoError invalid(const std::string& program, const char* why) {
  return IoError::custom(ErrorKind::invalid_input, "failed to start `" + program + "`: " + why);
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::wstring_view name_of(std::wstring_view entry) {
  // Hidden entries such as "=C:=C:\dir" start with '=': the name ends at the next one.
  return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The inherited environment with the overrides applied. Names match without regard to case,
// as Windows looks them up, so an override replaces an inherited "Home" as well as "HOME".
// The block is sorted by name, case-blind, as CreateProcess documents it must be.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.emplace_back(e);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : overrides) {
    const std::wstring wide_name = detail::to_wide(name);
    std::erase_if(entries, [&](const std::wstring& e) { return same_name(name_of(e), wide_name); });
    entries.push_back(wide_name + L"=" + detail::to_wide(value));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    std::wstring_view na = name_of(a), nb = name_of(b);
    return ::CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                  static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out.push_back(L'\0');
  }
  if (entries.empty()) out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

// The executable for a program given as a path: separators made native, and ".exe" added
// when the name has no extension and only the suffixed file exists (as a bare name would
// find it). A bare name is left to CreateProcessW's own search.
std::optional<std::wstring> application_path(const std::string& program) {
  if (program.find_first_of("/\\") == std::string::npos) return std::nullopt;
  std::string path = program;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::wstring wide = detail::to_wide(path);
  const std::size_t last = path.find_last_of('\\');
  if (path.find('.', last) == std::string::npos &&
      ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::wstring with_suffix = wide + L".exe";
    if (::GetFileAttributesW(with_suffix.c_str()) != INVALID_FILE_ATTRIBUTES) return with_suffix;
  }
  return wide;
}

// Handles are made inheritable only for the moment of creation, and only one creation at a
// time does so: with the explicit handle list below, a child inherits just its three pipe
// ends; the lock also covers systems where that list is not honoured.
std::mutex spawn_lock;

}  // namespace

Result<Output> Command::run() const {
  if (has_nul(program_)) return invalid(program_, "the program name holds a NUL byte");
  // The C runtime reads the program name up to the next quote, with no escapes at all.
  if (program_.find('"') != std::string::npos) return invalid(program_, "the program name holds a quote");
  for (const auto& a : args_) {
    if (has_nul(a)) return invalid(program_, "an argument holds a NUL byte");
  }
  for (const auto& [name, value] : env_) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
      return invalid(program_, "an environment variable name or value cannot be passed");
    }
  }

  std::string line = "\"" + program_ + "\"";
  for (const auto& a : args_) {
    line.push_back(' ');
    detail::append_windows_arg(line, a);
  }
  std::wstring command_line = detail::to_wide(line);  // CreateProcessW may write into it
  const std::optional<std::wstring> application = application_path(program_);
  const std::wstring environment = env_.empty() ? std::wstring() : environment_block(env_);

  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (!::CreatePipe(in_read.out(), in_write.out(), nullptr, 0) ||
      !::CreatePipe(out_read.out(), out_write.out(), nullptr, 0) ||
      !::CreatePipe(err_read.out(), err_write.out(), nullptr, 0)) {
    return named_error("failed to start", program_, IoError::last_os_error());
  }
  const bool has_input = stdin_ && !stdin_->empty();
  // No input: the child's first read sees end of file.
  if (!has_input) in_write.reset();

  PROCESS_INFORMATION info{};
  {
    std::lock_guard<std::mutex> guard(spawn_lock);
    HANDLE inherited[3] = {in_read.get(), out_write.get(), err_write.get()};
    for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_read.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;

    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    bool have_list = list_size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &list_size);
    if (have_list) {
      if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      sizeof inherited, nullptr, nullptr)) {
        startup.lpAttributeList = list;
        startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        flags |= EXTENDED_STARTUPINFO_PRESENT;
      } else {
        startup.StartupInfo.cb = sizeof(STARTUPINFOW);
      }
    } else {
      startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    }

    BOOL created = ::CreateProcessW(application ? application->c_str() : nullptr, command_line.data(),
                                    nullptr, nullptr, TRUE, flags,
                                    env_.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                                    nullptr, &startup.StartupInfo, &info);
    IoError error = created ? IoError{} : IoError::last_os_error();
    if (have_list) ::DeleteProcThreadAttributeList(list);
    in_read.reset();
    out_write.reset();
    err_write.reset();
    if (!created) return named_error("failed to start", program_, std::move(error));
  }
  ::CloseHandle(info.hThread);
  Handle process;
  *process.out() = info.hProcess;

  Output output;
  {
    std::string_view input = has_input ? std::string_view(*stdin_) : std::string_view();
    Joiner writer, err_reader;
    try {
      if (has_input) {
        writer.thread = std::thread(write_input, in_write.get(), input);
        in_write.release();
      }
      err_reader.thread = std::thread(read_to_end, err_read.get(), &output.stderr_bytes);
    } catch (const std::system_error& refused) {
      // Without the helper threads the streams cannot be served without risking a deadlock:
      // close our ends (the child sees its pipes break), let it end, and report.
      in_write.reset();
      out_read.reset();
      if (!err_reader.thread.joinable()) err_read.reset();
      ::WaitForSingleObject(process.get(), INFINITE);
      return IoError::custom(ErrorKind::other, "failed to start `" + program_ +
                                                   "`: no thread for its output: " + refused.what());
    }
    read_to_end(out_read.get(), &output.stdout_bytes);
  }

  if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
    return named_error("failed to wait for", program_, IoError::last_os_error());
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    return named_error("failed to wait for", program_, IoError::last_os_error());
  }
  output.status.code = code;
  return output;
}

}  // namespace platform
