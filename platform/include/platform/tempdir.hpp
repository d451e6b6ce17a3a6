#pragma once
// A fresh, empty, owner-only directory in the system's temporary directory, named ".tmp"
// followed by six random letters or digits, removed with all its contents by the destructor.
// Removal tries hard (a directory that refuses gets owner access and is tried again) and goes
// on past errors; whatever it cannot remove is named on standard error, never hidden. While
// it lives the directory is one of what the process owns (owned.hpp): an early end of the
// process removes it too.

#include <string>

#include "platform/result.hpp"

namespace platform {

class TempDir {
 public:
  // Errors name the directory it was to be made in.
  static Result<TempDir> create();

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const noexcept { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  void remove() noexcept;
  std::string path_;  // empty once moved from
};

}  // namespace platform
