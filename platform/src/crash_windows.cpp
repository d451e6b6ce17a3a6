// Crashes on Windows: an unhandled-exception filter runs the notice for access violations,
// stack overflow and the other exceptions that end a process, ends what the process owns
// (its children would die with their jobs anyway; its temporary directories would stay),
// then lets the exception go on (the previous filter, then the system), so the exit code
// stays the exception's. abort() raises SIGABRT in the C runtime, which takes the same notice
// before the runtime's default.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "crash_handling.hpp"

namespace platform {

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

struct KnownException {
  DWORD code;
  const char* name;
};

constexpr KnownException known_exceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_IN_PAGE_ERROR, "in-page error"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
};

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr ? info->ExceptionRecord->ExceptionCode : 0;
  // "exception 0xC0000005 (access violation)", composed without allocating.
  char text[96] = "exception 0x";
  std::size_t length = 12;
  for (int shift = 28; shift >= 0; shift -= 4) text[length++] = "0123456789ABCDEF"[(code >> shift) & 0xF];
  for (const KnownException& known : known_exceptions) {
    if (known.code != code) continue;
    text[length++] = ' ';
    text[length++] = '(';
    for (const char* c = known.name; *c != '\0'; ++c) text[length++] = *c;
    text[length++] = ')';
  }
  detail::notice_crash(std::string_view(text, length), 0);
  return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort_signal(int) {
  detail::notice_crash("SIGABRT (abort)", SIGABRT);
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

}  // namespace

namespace detail {

// Every wait of an early end on Windows has its own bound (WaitForSingleObject's time-out).
void bound_step(unsigned, int) noexcept {}

bool crash_time_up() noexcept { return false; }

void pause_for_ms(unsigned milliseconds) noexcept { ::Sleep(milliseconds); }

}  // namespace detail

void install_crash_notice(CrashNotice notice) noexcept {
  detail::set_crash_notice(notice);
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  static CrashStack& main_stack = *new CrashStack;
  static_cast<void>(main_stack);
  previous_filter = ::SetUnhandledExceptionFilter(on_unhandled_exception);
  std::signal(SIGABRT, on_abort_signal);
}

CrashStack::CrashStack() noexcept {
  // What stays usable after the guard page is hit, for the filter's notice.
  ULONG guarantee = 64 * 1024;
  ::SetThreadStackGuarantee(&guarantee);
}

CrashStack::~CrashStack() = default;

void pause_in_crash() noexcept { ::Sleep(1); }

}  // namespace platform
