// Fatal signals: a handler on the alternate signal stack runs the notice once and ends what
// the process owns, then hands the signal to the action that was there before (the default,
// or a sanitizer's), so the exit status stays the signal's. An alarm bounds every step.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "crash_handling.hpp"
#include "owned_registry.hpp"
#include "platform/owned.hpp"
#include "signal_names.hpp"

// glibc's own name for clone, which ThreadSanitizer does not intercept (process_posix.cpp).
extern "C" int __clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

#ifdef __SANITIZE_THREAD__
// ThreadSanitizer's own annotations: what the watcher reads once the process is gone is not
// a race with the threads that wrote it, which are gone too.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreSyncBegin(const char* file, int line);
#endif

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

// The watch of an unseen end. The watcher is a task of its own (a process, not a thread) that
// shares the process's memory: when the process ends, the memory stays as the process left
// it for as long as the watcher lives, registry and tests in flight included, so the watcher
// does what the crash handler would have done, with the same code. While the process lives
// the watcher only waits, in one raw system call on a pipe: it runs on the first thread's
// thread-local storage and must not touch it (errno, a sanitizer's interceptors) before the
// process is gone. A byte through the pipe ends the watch; the end of the process closes the
// pipe's last write end (every child's copy closes at its exec), and the watcher acts.
constexpr std::size_t watch_stack_size = 256 * 1024;
// What the children left in their groups dies at once; a home is removed once they are gone.
constexpr unsigned watch_kill_ms = 2000;
constexpr unsigned watch_notice_seconds = 5;
constexpr unsigned watch_cleanup_seconds = 10;

struct WatchPlan {
  int wait_end = -1;  // the watcher's end of the pipe
  int wake_end = -1;  // the process's end, which the watcher's copy of the descriptors drops
  CrashNotice notice = nullptr;
};

constinit WatchPlan watch_plan;
constinit std::atomic<int> watch_wake{-1};
constinit std::atomic<pid_t> watch_pid{0};
void* watch_stack = nullptr;

// Until the process is gone: system calls alone, through syscall(), which no sanitizer
// intercepts; none of them can fail here, so errno stays untouched.
[[gnu::no_sanitize_thread, gnu::no_sanitize_address]] bool wait_for_unseen_end() noexcept {
  // Every signal blocked (the kernel's set is 64 bits): the process's own interrupts and
  // alarms are not the watcher's.
  const unsigned long all = ~0UL;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, nullptr, sizeof all);
  ::syscall(SYS_close, watch_plan.wake_end);
  char byte = 0;
  return ::syscall(SYS_read, watch_plan.wait_end, &byte, 1) == 0;
}

void kill_group_left(const detail::OwnedChild& child) noexcept {
  // The group only: the child itself died by its death signal and may be reaped by now, its
  // pid free for another process; its group's id stays taken while anything of it lives.
  if (child.process > 0) ::kill(-static_cast<pid_t>(child.process), SIGKILL);
}

std::atomic<bool> group_left{false};

void note_group_left(const detail::OwnedChild& child) noexcept {
  if (child.process > 0 && ::kill(-static_cast<pid_t>(child.process), 0) == 0) group_left.store(true);
}

void remove_dir_left(const char* path) noexcept { detail::remove_tree_at_crash(path); }

void after_the_end() noexcept {
#ifdef __SANITIZE_THREAD__
  AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
  AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
#endif
  // An end of the process's own that was cut short has written its notice, or began to.
  const bool seen = detail::own_end_begun() || detail::crash_under_way();
  detail::bound_step(watch_notice_seconds, SIGKILL);
  detail::for_each_child_left(kill_group_left);
  if (!seen && watch_plan.notice != nullptr) watch_plan.notice({});
  detail::bound_step(watch_cleanup_seconds, SIGKILL);
  for (unsigned waited = 0; waited < watch_kill_ms && !detail::crash_time_up(); ++waited) {
    group_left.store(false);
    detail::for_each_child_left(note_group_left);
    if (!group_left.load()) break;
    detail::pause_for_ms(1);
  }
  detail::for_each_dir_left(remove_dir_left);
  detail::bound_step(0, SIGKILL);
}

int watcher_main(void*) {
  if (wait_for_unseen_end()) after_the_end();
  ::syscall(SYS_exit, 0);
  return 0;
}

}  // namespace

namespace detail {

void end_unseen_end_watch() noexcept {
  const int wake = watch_wake.exchange(-1);
  if (wake < 0) return;
  const pid_t watcher = watch_pid.exchange(0);
  const int saved_errno = errno;
  const char byte = 0;
  static_cast<void>(::write(wake, &byte, 1));
  ::close(wake);
  int status = 0;
  while (::waitpid(watcher, &status, __WCLONE) < 0 && errno == EINTR && !crash_time_up()) {
  }
  errno = saved_errno;
}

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

UnseenEndWatch::UnseenEndWatch(CrashNotice notice) noexcept {
  if (!in_original_process() || ::gettid() != ::getpid() || watch_wake.load() >= 0) return;
  if (watch_stack == nullptr) {
    void* stack = ::mmap(nullptr, watch_stack_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED) return;
    watch_stack = stack;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  watch_plan = {ends[0], ends[1], notice};
  // Its own descriptors (it keeps the outputs the notice writes to), signal actions and
  // process; no SIGCHLD when it ends: only this process's end waits for it.
  const pid_t watcher = ::__clone(watcher_main, static_cast<char*>(watch_stack) + watch_stack_size, CLONE_VM, nullptr);
  ::close(ends[0]);
  if (watcher < 0) {
    ::close(ends[1]);
    return;
  }
  watch_pid.store(watcher);
  watch_wake.store(ends[1]);
}

UnseenEndWatch::~UnseenEndWatch() { detail::end_unseen_end_watch(); }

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

void pause_in_crash() noexcept {
  const timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
}

void leave_crash_reports_to_the_parent() noexcept {}

}  // namespace platform
