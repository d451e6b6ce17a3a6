/*
 * Walks the calling thread's stack and writes one numbered line per frame, looking up the loaded
 * module that holds each return address. A frame without a known module path is printed as a bare
 * address.
 */
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backtrace.hpp"
#include "win_text.hpp"

namespace platform {

// Frames as module+offset: symbol names need debugging libraries the product does not carry.
std::string capture_backtrace() {
  void* frames[62];
  const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
  std::string text = "stack backtrace:\n";
  for (USHORT i = 0; i < count; ++i) {
    text += "  ";
    text += std::to_string(i);
    text += ": ";
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    DWORD length = 0;
    // The lookup takes no reference on the module, so there is nothing to release afterwards.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frames[i]), &module)) {
      length = GetModuleFileNameW(module, path, MAX_PATH);
    }
    char offset[2 + 16 + 1];
    if (length > 0) {
      // A module handle is its load address: frame 0x7ff612341234 in a module at 0x7ff612340000
      // gives +0x1234, wherever the module is loaded.
      const auto delta = reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module);
      std::snprintf(offset, sizeof(offset), "0x%llx", static_cast<unsigned long long>(delta));
      text += detail::from_wide(std::wstring_view(path, length));
      text += '+';
    } else {
      std::snprintf(offset, sizeof(offset), "%p", frames[i]);
    }
    text += offset;
    text += '\n';
  }
  return text;
}

}  // namespace platform
