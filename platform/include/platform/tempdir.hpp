#pragma once
// A fresh, empty, owner-only directory in the system's temporary directory, named ".tmp"
// followed by six random letters or digits, removed with all its contents by the destructor
// (errors on removal are ignored).

#include <string>

#include "platform/result.hpp"

namespace platform {

class TempDir {
 public:
  static Result<TempDir> create();

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const noexcept { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;  // empty once moved from
};

}  // namespace platform
