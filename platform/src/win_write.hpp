#pragma once
// Writes every byte to a handle, in chunks WriteFile can take, going on after partial writes.

#include <windows.h>

#include <string_view>

#include "platform/io_error.hpp"

namespace platform::detail {

inline IoStatus write_all_handle(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return IoError::last_os_error();
    if (written == 0) return IoError::custom(ErrorKind::write_zero, "failed to write whole buffer");
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

}  // namespace platform::detail
