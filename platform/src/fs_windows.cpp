#include <windows.h>

#include <vector>

#include "fs_path.hpp"
#include "platform/fs.hpp"
#include "win_text.hpp"
#include "win_write.hpp"

namespace platform {

using detail::check_path;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

DWORD attributes(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(detail::to_wide(path).c_str());
}

bool is_dir(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

const char path_separator = '\\';
const std::string_view path_separators = "/\\";
const std::string_view executable_suffix = ".exe";

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && !is_separator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

IoStatus create_dir_all(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  if (::CreateDirectoryW(detail::to_wide(path).c_str(), nullptr)) return std::nullopt;
  DWORD err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS) {
    if (is_dir(path)) return std::nullopt;
    return IoError::from_os(static_cast<int>(err));
  }
  if (err != ERROR_PATH_NOT_FOUND) return IoError::from_os(static_cast<int>(err));
  // A parent is missing: make it, then try again. A drive or share root is never missing.
  std::size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  std::size_t cut = end;
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  while (cut > 0 && is_separator(path[cut - 1])) --cut;
  if (cut == 0 || (cut == 2 && path[1] == ':')) return IoError::from_os(static_cast<int>(err));
  if (auto parent_error = create_dir_all(path.substr(0, cut))) return parent_error;
  if (::CreateDirectoryW(detail::to_wide(path).c_str(), nullptr)) return std::nullopt;
  err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS && is_dir(path)) return std::nullopt;
  return IoError::from_os(static_cast<int>(err));
}

Result<OutputFile> OutputFile::create(const std::string& path) {
  HANDLE file = ::CreateFileW(detail::to_wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

IoStatus OutputFile::write(std::string_view bytes) {
  return detail::write_all_handle(reinterpret_cast<HANDLE>(handle_), bytes);
}

IoStatus OutputFile::close() noexcept {
  if (handle_ == invalid) return std::nullopt;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  handle_ = invalid;
  if (!::CloseHandle(file)) return IoError::last_os_error();
  return std::nullopt;
}

IoStatus touch_file(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  HANDLE file = ::CreateFileW(detail::to_wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  IoStatus status;
  if (!::SetFileTime(file, nullptr, nullptr, &now)) status = IoError::last_os_error();
  ::CloseHandle(file);
  return status;
}

IoStatus replace_file(const std::string& from, const std::string& to) {
  if (auto bad = check_path(from)) return bad;
  if (auto bad = check_path(to)) return bad;
  if (!::MoveFileExW(detail::to_wide(from).c_str(), detail::to_wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return IoError::last_os_error();
  }
  return std::nullopt;
}

IoStatus remove_file(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  if (!::DeleteFileW(detail::to_wide(path).c_str())) return IoError::last_os_error();
  return std::nullopt;
}

Result<std::string> read_file(const std::string& path) {
  if (auto bad = check_path(path)) return std::move(*bad);
  HANDLE file = ::CreateFileW(detail::to_wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buf, sizeof buf, &got, nullptr)) {
      IoError e = IoError::last_os_error();
      ::CloseHandle(file);
      return e;
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  ::CloseHandle(file);
  return out;
}

bool is_regular_file(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool exists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

Result<std::string> current_exe_path() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return IoError::last_os_error();
    if (n < buf.size()) return detail::from_wide(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);  // truncated: the name filled the whole buffer
  }
}

}  // namespace platform
