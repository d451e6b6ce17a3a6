#pragma once
// What a process's end is called in our messages: "SIGSEGV (segmentation fault)" on POSIX,
// "exception 0xC0000005 (access violation)" on Windows. The crash handlers and the reading of a
// child's exit status share these names. Nothing here allocates or locks: a signal handler
// calls it.

#include <cstddef>
#include <cstdint>

namespace platform::detail {

// The name of a signal with its meaning; null for one we do not name.
const char* signal_name(int number) noexcept;

// A Windows exception code as "exception 0x{8 hex digits}", with " ({meaning})" for a known
// one, into `text` (at least 96 bytes); answers the length.
std::size_t exception_name(std::uint32_t code, char* text) noexcept;

}  // namespace platform::detail
