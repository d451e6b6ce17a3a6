#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return IoError::from_os(err);
  }
  if (err != ENOENT) return IoError::from_os(err);
  // A parent is missing: make it, then try again.
  std::string::size_type end = path.find_last_not_of('/');
  std::string::size_type slash = end == std::string::npos ? end : path.rfind('/', end);
  if (slash == std::string::npos || slash == 0) return IoError::from_os(err);
  if (auto parent_error = create_dir_all(path.substr(0, slash))) return parent_error;
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  err = errno;
  struct stat st{};
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  return IoError::from_os(err);
}

Result<OutputFile> OutputFile::create(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::last_os_error();
  return OutputFile(fd);
}

IoStatus OutputFile::write(std::string_view bytes) { return detail::write_all_fd(static_cast<int>(handle_), bytes); }

IoStatus OutputFile::close() noexcept {
  if (handle_ == invalid) return std::nullopt;
  const int fd = static_cast<int>(handle_);
  handle_ = invalid;
  if (::close(fd) != 0 && errno != EINTR) return IoError::last_os_error();
  return std::nullopt;
}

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
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      IoError e = IoError::last_os_error();
      ::close(fd);
      return e;
    }
  }
  ::close(fd);
  return out;
}

bool is_regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> current_exe_path() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return IoError::last_os_error();
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
