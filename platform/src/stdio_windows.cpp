#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/stdio.hpp"
#include "win_text.hpp"
#include "win_write.hpp"

namespace platform {

namespace {

// Length of an incomplete UTF-8 sequence at the end of `bytes` (0 when it ends whole).
std::size_t incomplete_tail(std::string_view bytes) {
  std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: keep looking for the lead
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

IoStatus write_all(StdStream stream, std::string_view bytes) {
  static std::mutex console_lock;
  static std::string carry[2];
  const int index = stream == StdStream::out ? 0 : 1;
  HANDLE handle = ::GetStdHandle(index == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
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
  HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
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

}  // namespace platform
