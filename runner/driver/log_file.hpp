#pragma once
// The --logfile target: created or emptied when a run or listing starts, written piece by
// piece without any buffer of ours, so each line is in the file as soon as it is written.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace runner::detail {

class LogFile {
 public:
  static platform::Result<LogFile> create(const std::string& path);

  LogFile(LogFile&& other) noexcept : handle_(other.handle_) { other.handle_ = invalid; }
  LogFile& operator=(LogFile&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      other.handle_ = invalid;
    }
    return *this;
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() { close(); }

  // One write of all bytes (continued after partial writes).
  platform::IoStatus write(std::string_view bytes);

 private:
  static constexpr std::intptr_t invalid = -1;
  explicit LogFile(std::intptr_t handle) noexcept : handle_(handle) {}
  void close() noexcept;

  std::intptr_t handle_;  // a file descriptor, or a HANDLE on Windows
};

}  // namespace runner::detail
