#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/stdio.hpp"
#include "win_std_handle.hpp"
#include "win_text.hpp"
#include "win_write.hpp"

namespace platform {

namespace {

// While the outputs are diverted, or kept (keep_standard_outputs): duplicates of the handles the
// process was started with.
std::atomic<bool> diverted{false};
std::atomic<HANDLE> real_handles[2] = {nullptr, nullptr};

}  // namespace

namespace detail {

HANDLE real_std_handle(StdStream stream) noexcept {
  const int index = stream == StdStream::out ? 0 : 1;
  if (diverted.load()) return real_handles[index].load();
  return ::GetStdHandle(index == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace detail

namespace {

// Length of an incomplete UTF-8 sequence at the end of `bytes` (0 when it ends whole).
std::size_t incomplete_tail(std::string_view bytes) {
  std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;    // a continuation byte: keep looking for the lead
    if (b < 0xC2 || b > 0xF4) return 0;  // not a lead: nothing to wait for
    std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// A console takes UTF-16 text (WriteConsoleW), so characters show whatever the code page.
// A character split over two writes is held back until its end arrives.
IoStatus write_console(HANDLE handle, std::string& carry, std::string_view bytes) {
  std::string joined = carry + std::string(bytes);
  std::size_t keep = incomplete_tail(joined);
  carry = joined.substr(joined.size() - keep);
  std::wstring wide = detail::to_wide(std::string_view(joined).substr(0, joined.size() - keep));
  std::wstring_view rest(wide);
  while (!rest.empty()) {
    // Consoles refuse very large writes; 8 KiB pieces always pass.
    DWORD chunk = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
    DWORD written = 0;
    if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr)) return IoError::last_os_error();
    if (written == 0) return IoError::custom(ErrorKind::write_zero, "failed to write whole buffer");
    rest.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace

std::mutex& stream_lock(StdStream stream) noexcept {
  // Never destroyed: threads that outlive the run may still write while the process exits.
  static std::mutex& out = *new std::mutex;
  static std::mutex& err = *new std::mutex;
  return stream == StdStream::out ? out : err;
}

IoStatus write_all(StdStream stream, std::string_view bytes) {
  std::lock_guard<std::mutex> guard(stream_lock(stream));
  return write_all_unlocked(stream, bytes);
}

void write_in_crash(StdStream stream, std::string_view bytes) noexcept {
  HANDLE handle = detail::real_std_handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

IoStatus write_all_unlocked(StdStream stream, std::string_view bytes) {
  static std::mutex console_lock;
  static std::string carry[2];
  const int index = stream == StdStream::out ? 0 : 1;
  HANDLE handle = detail::real_std_handle(stream);
  if (handle == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  if (handle == nullptr) return IoError::from_os(ERROR_INVALID_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    std::lock_guard<std::mutex> guard(console_lock);
    return write_console(handle, carry[index], bytes);
  }
  return detail::write_all_handle(handle, bytes);
}

void prepare_standard_streams() noexcept {
  // Bytes pass unchanged: no carriage return added before a line feed.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

bool stdout_is_terminal() noexcept {
  HANDLE handle = detail::real_std_handle(StdStream::out);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return true;
  // The terminals of msys and cygwin are named pipes; the name is the only sign.
  if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  constexpr std::size_t name_bytes = sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t);
  alignas(FILE_NAME_INFO) unsigned char buf[name_bytes];
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buf, static_cast<DWORD>(name_bytes))) {
    return false;
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buf);
  std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
  return is_msys_pty_pipe_name(detail::from_wide(name));
}

namespace {

HANDLE duplicate(HANDLE handle) noexcept {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return handle;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Makes C runtime descriptor `fd` and the standard handle `which` refer to `handle` (a
// duplicate of it), inheritable, so children started by system() write there too.
void point_descriptor(int fd, DWORD which, HANDLE handle) noexcept {
  HANDLE copy = duplicate(handle);
  if (copy == nullptr || copy == INVALID_HANDLE_VALUE) return;
  const int temporary = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
  if (temporary < 0) {
    ::CloseHandle(copy);
    return;
  }
  _dup2(temporary, fd);
  _close(temporary);
  HANDLE now = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (now != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(now, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetStdHandle(which, now);
  }
}

// Anonymous pipes cannot be waited on with a time limit or together with an event, so the
// reader looks every millisecond while the pipe is empty; a busy writer never lets it sleep.
class WindowsDiversion final : public OutputDiversion {
 public:
  WindowsDiversion(HANDLE read, HANDLE write) noexcept : read_(read), write_(write) {}
  WindowsDiversion(const WindowsDiversion&) = delete;
  WindowsDiversion& operator=(const WindowsDiversion&) = delete;
  ~WindowsDiversion() override {
    stop();
    ::CloseHandle(read_);
    if (write_ != nullptr) ::CloseHandle(write_);
  }

  bool write_into(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() < 0x40000000 ? static_cast<DWORD>(bytes.size()) : 0x40000000;
      DWORD written = 0;
      if (!::WriteFile(write_, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

  bool wait() override {
    for (;;) {
      if (stopped_.load()) return false;
      DWORD available = 0;
      if (!::PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr)) return false;
      if (available > 0) return true;
      ::Sleep(1);
    }
  }

  std::size_t read_now(char* buffer, std::size_t size) override {
    DWORD available = 0;
    if (!::PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) || available == 0) return 0;
    const DWORD wanted = available < size ? available : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(read_, buffer, wanted, &got, nullptr)) return 0;
    return got;
  }

  void stop() override {
    if (stopped_.exchange(true)) return;
    std::fflush(stdout);
    std::fflush(stderr);
    HANDLE out = real_handles[0].load();
    HANDLE err = real_handles[1].load();
    point_descriptor(1, STD_OUTPUT_HANDLE, out);
    point_descriptor(2, STD_ERROR_HANDLE, err);
    diverted.store(false);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  }

 private:
  HANDLE read_;
  HANDLE write_;  // our own, not inherited: ordered writes, whatever a test did to its handles
  std::atomic<bool> stopped_{false};
};

}  // namespace

void keep_standard_outputs() noexcept {
  std::fflush(stdout);
  std::fflush(stderr);
  real_handles[0].store(duplicate(::GetStdHandle(STD_OUTPUT_HANDLE)));
  real_handles[1].store(duplicate(::GetStdHandle(STD_ERROR_HANDLE)));
  diverted.store(true);
}

Result<std::unique_ptr<OutputDiversion>> divert_standard_outputs() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 1 << 20)) return IoError::last_os_error();
  keep_standard_outputs();
  point_descriptor(1, STD_OUTPUT_HANDLE, write);
  point_descriptor(2, STD_ERROR_HANDLE, write);
  return std::unique_ptr<OutputDiversion>(new WindowsDiversion(read, write));
}

}  // namespace platform
