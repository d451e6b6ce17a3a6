#include <windows.h>

#include <algorithm>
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

// Append data alone, without write data: the system puts each write at the end of the file.
Result<OutputFile> OutputFile::append(const std::string& path) {
  if (auto bad = check_path(path)) return std::move(*bad);
  HANDLE file = ::CreateFileW(detail::to_wide(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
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

namespace {

// What is at `path` decides how publish_file puts the bytes there.
enum class Target { nothing, regular, other };

// \\.\NAME: pipes, consoles and other devices (\\?\ is the long form of ordinary paths).
bool in_device_namespace(const std::string& path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == '.' && is_separator(path[3]);
}

Target look_at(const std::string& path) {
  // Opening a named pipe to look at it would take one of its connections.
  if (in_device_namespace(path)) return Target::other;
  const std::wstring wide = detail::to_wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    // A missing folder on the way is reported by the creation of the temporary name.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return Target::nothing;
    // A file that another writer is replacing refuses to be looked at for a moment.
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? Target::regular : Target::other;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    return Target::other;
  }
  // A device's reserved name (NUL, CON) has the attributes of a file: only its handle tells.
  HANDLE file =
      ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? Target::nothing : Target::regular;
  }
  const Target target = ::GetFileType(file) == FILE_TYPE_DISK ? Target::regular : Target::other;
  ::CloseHandle(file);
  return target;
}

// A file being replaced by another writer, or open in a reader that does not share deletion,
// refuses the rename for a moment: more tries, a bounded wait (a second at most).
bool replace_soon(const std::string& from, const std::string& to) {
  const std::wstring wide_from = detail::to_wide(from);
  const std::wstring wide_to = detail::to_wide(to);
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD err = ::GetLastError();
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt == 200) return false;
    ::Sleep(5);
  }
}

}  // namespace

IoStatus publish_file(const std::string& path, std::string_view bytes) {
  if (auto bad = check_path(path)) return bad;
  // Following the user's own link, or writing into their device or pipe, is what they asked for.
  if (look_at(path) == Target::other) return write_file(path, bytes);

  // CREATE_NEW, and a reparse point is never followed: a name someone planted (a link to a file
  // of theirs) is refused, never written through; another attempt takes another name.
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = detail::temporary_sibling(path, path_separators, ::GetCurrentProcessId(), attempt);
    file = ::CreateFileW(detail::to_wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt + 1 == detail::publish_attempts) {
        return IoError::from_os(static_cast<int>(err));
      }
    }
  }
  IoStatus status = detail::write_all_handle(file, bytes);
  if (!::CloseHandle(file) && !status) status = IoError::last_os_error();
  if (!status) {
    // Something else may have taken the place since it was looked at; it is not replaced either.
    if (look_at(path) == Target::other) {
      status = write_file(path, bytes);
    } else if (replace_soon(temporary, path)) {
      return std::nullopt;
    } else {
      status = IoError::last_os_error();
    }
  }
  static_cast<void>(::DeleteFileW(detail::to_wide(temporary).c_str()));
  return status;
}

IoStatus remove_file(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  if (!::DeleteFileW(detail::to_wide(path).c_str())) return IoError::last_os_error();
  return std::nullopt;
}

Result<std::string> read_file(const std::string& path) {
  if (auto bad = check_path(path)) return std::move(*bad);
  HANDLE file =
      ::CreateFileW(detail::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IoError::last_os_error();
  // Read into the string itself, its room doubling as it fills: no buffer on the caller's stack
  // (often a test's fresh thread) and no copy.
  std::string out;
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(std::max<std::size_t>(4096, 2 * used));
    DWORD got = 0;
    const auto room = static_cast<DWORD>(std::min<std::size_t>(out.size() - used, 1U << 30));
    if (!::ReadFile(file, out.data() + used, room, &got, nullptr)) {
      IoError e = IoError::last_os_error();
      ::CloseHandle(file);
      return e;
    }
    if (got == 0) break;
    used += got;
  }
  ::CloseHandle(file);
  out.resize(used);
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

std::string absolute_path(const std::string& path) {
  if (check_path(path)) return path;
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // A drive's path (C:\dir), a share (\\server\share) or a device namespace (\\?\C:\dir) is absolute
  // already: kept as written.
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return path;
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return path;
  const std::wstring wide = detail::to_wide(path);
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return path;
    if (n < buf.size()) {
      const std::wstring_view full(buf.data(), n);
      // "NUL" or "CON" becomes "\\.\NUL": a device, in no directory; the name stays as given.
      if (full.starts_with(L"\\\\.\\")) return path;
      return detail::from_wide(full);
    }
    buf.resize(n);  // too small: n is the room the full name needs
  }
}

}  // namespace platform
