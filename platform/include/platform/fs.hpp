#pragma once
// File-system operations the suite and the runner need, with IoError results.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform {

// The platform separator: '/' on POSIX, '\\' on Windows.
extern const char path_separator;
// Every character that separates path components: "/" on POSIX, "/\\" on Windows.
extern const std::string_view path_separators;
// Appended to an executable's name: ".exe" on Windows, nothing elsewhere.
extern const std::string_view executable_suffix;
// Joins with the platform separator.
std::string join_path(std::string_view base, std::string_view name);
// Creates the directory and any missing parents; success if it already exists.
IoStatus create_dir_all(const std::string& path);
// A file written piece by piece without any buffer of ours, so each piece is in the file as
// soon as write answers.
class OutputFile {
 public:
  // Creates the file, or empties it when it exists.
  static Result<OutputFile> create(const std::string& path);
  // Opens an existing file to add to it: every write lands at its end, after whatever other
  // writers added, so a record written in one piece is never split by another's.
  static Result<OutputFile> append(const std::string& path);

  OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = invalid; }
  OutputFile& operator=(OutputFile&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      handle_ = other.handle_;
      other.handle_ = invalid;
    }
    return *this;
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { static_cast<void>(close()); }

  // Writes all bytes, going on after partial writes and interruptions.
  IoStatus write(std::string_view bytes);
  // Closing can report a deferred write error (NFS, a full disk): a failed write too.
  IoStatus close() noexcept;

 private:
  static constexpr std::intptr_t invalid = -1;
  explicit OutputFile(std::intptr_t handle) noexcept : handle_(handle) {}

  std::intptr_t handle_;  // a file descriptor, or a HANDLE on Windows
};

// Creates or truncates the file, then writes all bytes (interrupted writes are retried).
IoStatus write_file(const std::string& path, std::string_view bytes);
// Creates the file when it is missing, else sets its modification time to now; never changes
// its content.
IoStatus touch_file(const std::string& path);
// Puts `from` in the place of `to` in one step, replacing any file there: a reader of `to`
// sees the old file or the whole new one, never a part.
IoStatus replace_file(const std::string& from, const std::string& to);
// Puts a finished file at `path`. A regular file there (or nothing) is replaced in one step by a
// file written under a fresh name in the same folder, so a reader sees the old content or the
// whole new one, never a part, and concurrent writers never share a half-written name; a
// temporary name is only ever created new, never through a link, and never left behind.
// Anything else at `path` (a symbolic link, a FIFO, a device) is the user's choice of where the
// bytes go: it is opened and written in place, never replaced.
IoStatus publish_file(const std::string& path, std::string_view bytes);
// Removes a file (not a directory); a missing one is an error too.
IoStatus remove_file(const std::string& path);
// The whole content of a file (interrupted reads are retried).
Result<std::string> read_file(const std::string& path);
bool is_regular_file(const std::string& path);
bool exists(const std::string& path);
// The running executable's absolute path.
Result<std::string> current_exe_path();
// `path` made absolute against the current directory as it is now, so that it names the same
// file after a test changes the directory; unchanged when it is absolute already, names a
// device, or the current directory cannot be read.
std::string absolute_path(const std::string& path);

}  // namespace platform
