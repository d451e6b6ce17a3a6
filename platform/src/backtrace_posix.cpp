/*
 * Renders the calling thread's stack as numbered text, one line per frame, with a bare address for
 * each frame when the symbol strings cannot be had.
 */
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backtrace.hpp"

namespace platform {

std::string capture_backtrace() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::string text = "stack backtrace:\n";
  char** symbols = ::backtrace_symbols(frames, count);
  for (int i = 0; i < count; ++i) {
    text += "  ";
    text += std::to_string(i);
    text += ": ";
    if (symbols != nullptr) {
      text += symbols[i];
    } else {
      char address[2 + 16 + 1];
      std::snprintf(address, sizeof(address), "%p", frames[i]);
      text += address;
    }
    text += '\n';
  }
  // All the strings share one block, so this single free releases them; null is accepted.
  std::free(symbols);
  return text;
}

}  // namespace platform
