/*
 * Implements the log file on a Win32 handle, kept as an integer so that the class needs no Windows
 * header; paths are converted to UTF-16 before the file is opened.
 */
#include <windows.h>

#include <string>

#include "runner/driver/log_file.hpp"

namespace runner::detail {

namespace {

// The path is UTF-8 inside; Win32 takes it wide.
std::wstring wide(const std::string& text) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted; an
  // empty or unconvertible text gives an empty path.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

platform::Result<LogFile> LogFile::create(const std::string& path) {
  // Sharing lets other programs read or write the log while it is open here.
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is -1, the same value as `invalid`, so close() tests for just one.
  if (file == INVALID_HANDLE_VALUE) return platform::IoError::last_os_error();
  return LogFile(reinterpret_cast<std::intptr_t>(file));
}

void LogFile::close() noexcept {
  if (handle_ != invalid) CloseHandle(as_handle(handle_));
  handle_ = invalid;
}

platform::IoStatus LogFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in 32 bits, so large texts go in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr)) {
      return platform::IoError::last_os_error();
    }
    if (written == 0) return platform::IoError::custom(platform::ErrorKind::write_zero, "failed to write whole buffer");
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace runner::detail
