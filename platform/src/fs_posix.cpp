/*
 * Turns file operations into POSIX system calls and reports failures as errors taken from errno.
 * Opens are retried when a signal interrupts them, and every descriptor is close-on-exec, so a
 * program started by exec does not inherit it. Publishing does the most: it inspects the target,
 * fills a temporary sibling and renames it into place, or falls back to write_file when the target
 * is neither missing nor a regular file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "fd_write_posix.hpp"
#include "fs_path.hpp"
#include "platform/fs.hpp"

namespace platform {

using detail::check_path;

const char path_separator = '/';
const std::string_view path_separators = "/";
const std::string_view executable_suffix = "";

// An empty base gives the name alone, so the result stays relative; "a" and "a/" both join with
// "b" to "a/b".
std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

IoStatus create_dir_all(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  int err = errno;
  if (err == EEXIST) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return IoError::from_os(err);
  }
  if (err != ENOENT) return IoError::from_os(err);
  // A parent is missing: make it, then try again.
  std::string::size_type end = path.find_last_not_of('/');
  // Trailing slashes are skipped first: for "a/b//" end is 2 and slash is 1, so the parent is "a".
  std::string::size_type slash = end == std::string::npos ? end : path.rfind('/', end);
  // With no parent in the path, or only the root, recursion has nothing to make; this also ends
  // it.
  if (slash == std::string::npos || slash == 0) return IoError::from_os(err);
  if (auto parent_error = create_dir_all(path.substr(0, slash))) return parent_error;
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  err = errno;
  struct stat st {};
  // Another process may have made the directory between the two tries, which counts as success.
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  return IoError::from_os(err);
}

// The path is not checked here; write_file does that before calling.
Result<OutputFile> OutputFile::create(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  return OutputFile(fd);
}

// Without O_CREAT a missing file is an error, and O_APPEND puts each write at the current end.
Result<OutputFile> OutputFile::append(const std::string& path) {
  if (auto bad = check_path(path)) return std::move(*bad);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  return OutputFile(fd);
}

IoStatus OutputFile::write(std::string_view bytes) { return detail::write_all_fd(static_cast<int>(handle_), bytes); }

IoStatus OutputFile::close() noexcept {
  if (handle_ == invalid) return std::nullopt;
  const int fd = static_cast<int>(handle_);
  // Cleared before the close, so a second call does nothing and cannot close a reused descriptor
  // number.
  handle_ = invalid;
  if (::close(fd) != 0 && errno != EINTR) return IoError::last_os_error();
  return std::nullopt;
}

// No O_TRUNC, so existing content survives; the null times set both access and modification time
// to now.
IoStatus touch_file(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  IoStatus status;
  if (::futimens(fd, nullptr) != 0) status = IoError::last_os_error();
  ::close(fd);
  return status;
}

IoStatus replace_file(const std::string& from, const std::string& to) {
  if (auto bad = check_path(from)) return bad;
  if (auto bad = check_path(to)) return bad;
  if (::rename(from.c_str(), to.c_str()) != 0) return IoError::last_os_error();
  return std::nullopt;
}

namespace {

// What is at `path` decides how publish_file puts the bytes there.
enum class Target { nothing, regular, other };

// Uses lstat, so a symbolic link is "other" even when it points to a regular file. The mode is set
// only when something is found.
Result<Target> look_at(const std::string& path, mode_t& mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing folder on the way is reported by the creation of the temporary name.
    if (errno == ENOENT) return Target::nothing;
    return IoError::last_os_error();
  }
  mode = st.st_mode & 07777;
  return S_ISREG(st.st_mode) ? Target::regular : Target::other;
}

}  // namespace

IoStatus publish_file(const std::string& path, std::string_view bytes) {
  if (auto bad = check_path(path)) return bad;
  mode_t mode = 0;
  auto target = look_at(path, mode);
  if (!target) return std::move(target).error();
  // Following the user's own link, or writing into their FIFO or device, is what they asked for.
  if (target.value() == Target::other) return write_file(path, bytes);

  // O_EXCL with O_NOFOLLOW: a name someone planted (a link to a file of theirs) is refused, never
  // written through; another attempt takes another name.
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temporary = detail::temporary_sibling(path, path_separators, static_cast<std::uint64_t>(::getpid()), attempt);
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Only a taken name earns another try; attempt 63 is the last. No temporary file exists yet,
    // so there is nothing to remove.
    if (fd < 0 && (errno != EEXIST || attempt + 1 == detail::publish_attempts)) return IoError::last_os_error();
  }
  IoStatus status = detail::write_all_fd(fd, bytes);
  // A replaced file keeps its permissions: a report kept private stays private.
  if (!status && target.value() == Target::regular) static_cast<void>(::fchmod(fd, mode));
  // A close can report a delayed write error, but an earlier error is kept.
  if (::close(fd) != 0 && errno != EINTR && !status) status = IoError::last_os_error();
  if (!status) {
    // Something else may have taken the place since it was looked at; it is not replaced either.
    mode_t unused = 0;
    auto now = look_at(path, unused);
    // If this second look fails, the rename still runs and reports its own error.
    if (now && now.value() == Target::other) {
      status = write_file(path, bytes);
    } else if (::rename(temporary.c_str(), path.c_str()) == 0) {
      return std::nullopt;
    } else {
      status = IoError::last_os_error();
    }
  }
  // Reached on every outcome but a successful rename, which has already consumed the temporary
  // name.
  static_cast<void>(::unlink(temporary.c_str()));
  return status;
}

IoStatus remove_file(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  if (::unlink(path.c_str()) != 0) return IoError::last_os_error();
  return std::nullopt;
}

Result<std::string> read_file(const std::string& path) {
  if (auto bad = check_path(path)) return std::move(*bad);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  // Read into the string itself, its room doubling as it fills: no buffer on the caller's stack
  // (often a test's fresh thread) and no copy.
  std::string out;
  std::size_t used = 0;
  for (;;) {
    // Growing when full also keeps the read size above zero, since a zero-length read would look
    // like end of file. For 5000 bytes the room goes 4096, then 8192, and is cut to 5000 at the
    // end.
    if (used == out.size()) out.resize(std::max<std::size_t>(4096, 2 * used));
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Captured before the close, which may change errno.
      IoError e = IoError::last_os_error();
      ::close(fd);
      return e;
    }
  }
  ::close(fd);
  out.resize(used);
  return out;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Follows links, so a dangling one gives false, as does any other failure of stat.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> current_exe_path() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return IoError::last_os_error();
    // readlink truncates silently and adds no NUL, so a completely filled buffer may be incomplete
    // and is doubled.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// Purely textual: "." and ".." stay as written, and the path comes back unchanged if the working
// directory cannot be read.
std::string absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> buf(256);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return path;
    buf.resize(buf.size() * 2);
  }
  return join_path(buf.data(), path);
}

}  // namespace platform
