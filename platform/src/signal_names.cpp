/*
 * Puts the number a process ended with into words, for signals and for Windows exception codes.
 * The two lookups are independent: the signal one answers a pointer to a string literal, while the
 * exception one builds its text in the caller's buffer from a constant table. Neither keeps any
 * state between calls.
 */
#include "signal_names.hpp"

#include <csignal>

namespace platform::detail {

namespace {

struct Named {
  std::uint32_t code;
  const char* name;
};

// Exception codes as the Windows headers number them, so that a build on either system names
// a Windows child's end the same way.
constexpr Named known_exceptions[] = {
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC000001D, "illegal instruction"},
    {0xC0000096, "privileged instruction"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000006, "in-page error"},
    {0x80000002, "misaligned data"},
    {0xC000008C, "array bounds exceeded"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0xC000013A, "Ctrl-C"},
};

}  // namespace

const char* signal_name(int number) noexcept {
  switch (number) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGINT: return "SIGINT (interrupt)";
    case SIGTERM: return "SIGTERM (termination)";
#ifndef _WIN32
    // The signals from here on are POSIX ones that the Windows <csignal> does not define.
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGKILL: return "SIGKILL (killed)";
    case SIGHUP: return "SIGHUP (hang-up)";
    case SIGQUIT: return "SIGQUIT (quit)";
    case SIGPIPE: return "SIGPIPE (broken pipe)";
    case SIGTRAP: return "SIGTRAP (trace trap)";
    case SIGSYS: return "SIGSYS (bad system call)";
    case SIGALRM: return "SIGALRM (alarm)";
    case SIGXCPU: return "SIGXCPU (processor time limit)";
    case SIGXFSZ: return "SIGXFSZ (file size limit)";
    case SIGUSR1: return "SIGUSR1 (user signal 1)";
    case SIGUSR2: return "SIGUSR2 (user signal 2)";
#endif
    default: return nullptr;
  }
}

// The text gets no terminating zero, so callers must use the returned length. The longest result
// now is 47 bytes: 12 of prefix, 8 digits and " (integer division by zero)"; a longer meaning in
// the table uses up more of the caller's buffer.
std::size_t exception_name(std::uint32_t code, char* text) noexcept {
  const char prefix[] = "exception 0x";
  std::size_t length = 0;
  for (const char* c = prefix; *c != '\0'; ++c) text[length++] = *c;
  // Highest four bits first, leading zeros kept: 0xC0000005 gives 'C' at shift 28 and '5' at shift
  // 0.
  for (int shift = 28; shift >= 0; shift -= 4) text[length++] = "0123456789ABCDEF"[(code >> shift) & 0xF];
  for (const Named& known : known_exceptions) {
    // The loop does not stop at a match, so codes in the table must stay unique or a second
    // meaning would be appended.
    if (known.code != code) continue;
    text[length++] = ' ';
    text[length++] = '(';
    for (const char* c = known.name; *c != '\0'; ++c) text[length++] = *c;
    text[length++] = ')';
  }
  return length;
}

}  // namespace platform::detail
