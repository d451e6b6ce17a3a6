// Fatal signals: a handler on the alternate signal stack runs the notice once and ends what
// the process owns, then puts the default action back and raises the signal again, so the
// exit status stays the signal's.
#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "crash_handling.hpp"

namespace platform {

namespace {

// Enough for the notice and the handler's frames, whatever the thread was doing.
constexpr std::size_t crash_stack_size = 64 * 1024;

struct FatalSignal {
  int number;
  const char* name;
};

constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, "SIGSEGV (segmentation fault)"},
    {SIGBUS, "SIGBUS (bus error)"},
    {SIGFPE, "SIGFPE (arithmetic error)"},
    {SIGILL, "SIGILL (illegal instruction)"},
    {SIGABRT, "SIGABRT (abort)"},
};

constinit thread_local bool in_handler = false;

std::size_t length_of(const char* text) noexcept {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

void on_fatal_signal(int number) noexcept {
  const bool nested = in_handler;
  in_handler = true;
  if (!nested) {
    const char* name = "a fatal signal";
    for (const FatalSignal& s : fatal_signals) {
      if (s.number == number) name = s.name;
    }
    detail::notice_crash(std::string_view(name, length_of(name)));
  }
  // Raised again when the handler returns (the signal is blocked until then); a fault simply
  // happens again, now with the default action.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

}  // namespace

void install_crash_notice(CrashNotice notice) noexcept {
  detail::set_crash_notice(notice);
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // The first thread's alternate stack stays for the process's life.
  static CrashStack& main_stack = *new CrashStack;
  static_cast<void>(main_stack);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (const FatalSignal& s : fatal_signals) ::sigaction(s.number, &action, nullptr);
}

CrashStack::CrashStack() noexcept {
  memory_ = std::malloc(crash_stack_size);
  if (memory_ == nullptr) return;
  stack_t ours{};
  ours.ss_sp = memory_;
  ours.ss_size = crash_stack_size;
  stack_t before{};
  if (::sigaltstack(&ours, &before) != 0) {
    std::free(memory_);
    memory_ = nullptr;
    return;
  }
  previous_ = before.ss_sp;
  previous_size_ = before.ss_size;
  previous_flags_ = before.ss_flags;
}

CrashStack::~CrashStack() {
  if (memory_ == nullptr) return;
  // The stack the thread had before comes back (a sanitizer's runtime frees its own at the
  // thread's end and must find it there).
  stack_t before{};
  before.ss_sp = previous_;
  before.ss_size = previous_size_;
  before.ss_flags = previous_flags_ & SS_DISABLE;
  if ((previous_flags_ & SS_DISABLE) != 0) before.ss_size = crash_stack_size;
  ::sigaltstack(&before, nullptr);
  std::free(memory_);
}

}  // namespace platform
