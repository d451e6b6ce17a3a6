// Fatal signals: a handler on the alternate signal stack runs the notice once and ends what
// the process owns, then hands the signal to the action that was there before (the default,
// or a sanitizer's), so the exit status stays the signal's. An alarm bounds every step.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "crash_handling.hpp"
#include "owned_registry.hpp"
#include "platform/owned.hpp"
#include "signal_names.hpp"

namespace platform {

namespace {

// Enough for the notice and the handler's frames, whatever the thread was doing.
constexpr std::size_t crash_stack_size = 64 * 1024;

struct FatalSignal {
  int number;
  bool sent;  // sent by someone rather than raised by a fault: kept ignored when it was
};

constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, false}, {SIGBUS, false}, {SIGFPE, false}, {SIGILL, false}, {SIGABRT, false}, {SIGQUIT, true},
};
constexpr std::size_t fatal_count = sizeof fatal_signals / sizeof fatal_signals[0];

// The actions the handlers replaced, handed each signal after the notice. A sanitizer's own
// handler is not among them: it would end the process with its exit code (1), not the
// signal's, and every build must end a crash alike.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool chain_to_previous = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool chain_to_previous = false;
#else
constexpr bool chain_to_previous = true;
#endif
#else
constexpr bool chain_to_previous = true;
#endif
struct sigaction previous_actions[fatal_count];

constinit thread_local bool in_handler = false;

std::size_t length_of(const char* text) noexcept {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

void on_fatal_signal(int number, siginfo_t* info, void*) noexcept {
  const int saved_errno = errno;
  const bool nested = in_handler;
  in_handler = true;
  std::size_t index = 0;
  while (index + 1 < fatal_count && fatal_signals[index].number != number) ++index;
  if (!nested) {
    const char* name = detail::signal_name(number);
    detail::notice_crash(std::string_view(name, length_of(name)), number);
  }
  // A fault simply happens again when the handler returns, now under the previous action; a
  // signal that was sent (kill, raise, abort) is sent again, and stays pending until then.
  ::sigaction(number, &previous_actions[index], nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(number);
  errno = saved_errno;
}

// What bounds the steps of an early end: the thread doing them, the signal that ends the
// process should they overrun, and whether their time is up.
constinit std::atomic<pid_t> bounded_thread{0};
constinit std::atomic<int> bounded_signal{0};
constinit std::atomic<bool> time_up{false};

void on_alarm(int) noexcept {
  const int saved_errno = errno;
  const pid_t target = bounded_thread.load();
  if (target != 0 && target != ::gettid()) {
    // The alarm went to the process, and to some thread; only the bounded one's blocking
    // call must be cut short.
    ::tgkill(::getpid(), target, SIGALRM);
  } else if (target != 0) {
    if (time_up.exchange(true)) detail::end_by_signal(bounded_signal.load());
    ::alarm(1);
  }
  errno = saved_errno;
}

}  // namespace

namespace detail {

void bound_step(unsigned seconds, int signal) noexcept {
  if (seconds == 0) {
    ::alarm(0);
    bounded_thread.store(0);
    return;
  }
  bounded_signal.store(signal);
  bounded_thread.store(::gettid());
  time_up.store(false);
  // Without SA_RESTART: a blocking call must return when the alarm comes.
  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  ::sigaction(SIGALRM, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::alarm(seconds);
}

bool crash_time_up() noexcept { return time_up.load(); }

void pause_for_ms(unsigned milliseconds) noexcept {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void end_by_signal(int signal) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // A signal whose default is to go on (none of ours): still the shell's 128 + its number.
  ::_exit(128 + signal);
}

}  // namespace detail

void install_crash_notice(CrashNotice notice) noexcept {
  static_cast<void>(in_original_process());
  detail::set_crash_notice(notice);
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // The first thread's alternate stack stays for the process's life.
  static CrashStack& main_stack = *new CrashStack;
  static_cast<void>(main_stack);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < fatal_count; ++i) {
    struct sigaction& previous = previous_actions[i];
    if (::sigaction(fatal_signals[i].number, nullptr, &previous) != 0) continue;
    // E.g. SIGQUIT ignored by whoever started the run.
    if (fatal_signals[i].sent && (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    if (!chain_to_previous) {
      previous = {};
      previous.sa_handler = SIG_DFL;
      sigemptyset(&previous.sa_mask);
    }
    ::sigaction(fatal_signals[i].number, &action, nullptr);
  }
}

CrashStack::CrashStack() noexcept : CrashStack(nullptr) {}

CrashStack::CrashStack(void* lent) noexcept {
  void* stack = lent;
  if (stack == nullptr) stack = memory_ = std::malloc(crash_stack_size);
  if (stack == nullptr) return;
  stack_t ours{};
  ours.ss_sp = stack;
  ours.ss_size = crash_stack_size;
  stack_t before{};
  if (::sigaltstack(&ours, &before) != 0) {
    std::free(memory_);
    memory_ = nullptr;
    return;
  }
  installed_ = true;
  previous_ = before.ss_sp;
  previous_size_ = before.ss_size;
  previous_flags_ = before.ss_flags;
}

CrashStack::~CrashStack() {
  if (!installed_) return;
  const bool had_none = (previous_flags_ & SS_DISABLE) != 0;
  // A lent stack may stay until the thread ends, when the system drops it: one call less.
  if (memory_ == nullptr && had_none) return;
  // The stack the thread had before comes back (a sanitizer's runtime frees its own at the
  // thread's end and must find it there).
  stack_t before{};
  before.ss_sp = previous_;
  before.ss_size = had_none ? crash_stack_size : previous_size_;
  before.ss_flags = previous_flags_ & SS_DISABLE;
  ::sigaltstack(&before, nullptr);
  std::free(memory_);
}

CrashStacks::~CrashStacks() {
  for (void* stack : free_) std::free(stack);
}

void* CrashStacks::lend() noexcept {
  if (free_.empty()) return std::malloc(crash_stack_size);
  void* stack = free_.back();
  free_.pop_back();
  return stack;
}

void CrashStacks::give_back(void* stack) noexcept {
  if (stack == nullptr) return;
  try {
    free_.push_back(stack);
  } catch (...) {
    std::free(stack);
  }
}

void CrashStacks::abandon(void* stack) noexcept {
  if (stack == nullptr) return;
  static std::mutex lock;
  static auto& kept = *new std::vector<void*>;
  try {
    const std::lock_guard<std::mutex> guard(lock);
    kept.push_back(stack);
  } catch (...) {
  }
}

void pause_in_crash() noexcept {
  const timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
}

void leave_crash_reports_to_the_parent() noexcept {}

}  // namespace platform
