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
#include "signal_names.hpp"

namespace platform {

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
// Set where the parent reports the crash: the process ends with the exception's code at once,
// before a system report (wine's debugger writes its dump to standard error) can begin.
std::atomic<bool> end_without_system_report{false};

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr ? info->ExceptionRecord->ExceptionCode : 0;
  // "exception 0xC0000005 (access violation)", composed without allocating.
  char text[96];
  const std::size_t length = detail::exception_name(code, text);
  detail::notice_crash(std::string_view(text, length), 0);
  if (end_without_system_report.load()) ::TerminateProcess(::GetCurrentProcess(), code);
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

CrashStack::CrashStack(void* /*lent*/) noexcept : CrashStack() {}

CrashStack::~CrashStack() = default;

CrashStacks::~CrashStacks() = default;

void* CrashStacks::lend() noexcept { return nullptr; }

void CrashStacks::give_back(void* /*stack*/) noexcept {}

void CrashStacks::abandon(void* /*stack*/) noexcept {}

void pause_in_crash() noexcept { ::Sleep(1); }

void leave_crash_reports_to_the_parent() noexcept {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  end_without_system_report.store(true);
}

}  // namespace platform
