// The watch of an unseen end. The watcher is a task of its own (a process, not a thread) that
// shares the process's memory: when the process ends, the memory stays as the process left it
// for as long as the watcher lives, the registry of what it owns and the tests in flight
// included, so the watcher does what the crash handler would have done, with the same code.
//
// While the process lives the watcher only waits: on a futex word of the shared memory, which
// the process sets and wakes to end the watch, and once every 50 ms it asks whether its parent
// is still the process (once the process is gone the watcher is someone else's child). No
// descriptor is involved, so a test that closes or reuses descriptors cannot set it off (the
// watcher shares the descriptor table only so that the notice finds the outputs). It runs on
// the first thread's thread-local storage, so until the process is gone it makes its system
// calls itself: errno and the sanitizers' interceptors stay untouched.
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "crash_handling.hpp"
#include "deferred_start.hpp"
#include "owned_registry.hpp"
#include "platform/owned.hpp"
#include "platform/unseen_end.hpp"

// glibc's own name for clone, which ThreadSanitizer does not intercept (process_posix.cpp).
extern "C" int __clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

#ifdef __SANITIZE_THREAD__
// ThreadSanitizer's own annotations: what the watcher reads once the process is gone is not a
// race with the threads that wrote it, which are gone too.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreSyncBegin(const char* file, int line);
#endif

namespace platform {

namespace {

constexpr std::size_t watch_stack_size = 256 * 1024;
constexpr long watch_period_ns = 50'000'000;
// What the children left in their groups dies at once; a home is removed once it is gone.
constexpr unsigned watch_kill_ms = 2000;
constexpr unsigned watch_notice_seconds = 5;
constexpr unsigned watch_cleanup_seconds = 10;

enum : int { watching = 0, watch_over = 1 };

// The futex word: a plain int, read by the watcher with a plain atomic instruction.
constinit int watch_state = watch_over;
constinit std::atomic<pid_t> watcher_pid{0};
// The watcher's id until it has ended: the system sets it before the watcher runs and clears
// it, waking its futex, when the watcher ends (CLONE_PARENT_SETTID, CLONE_CHILD_CLEARTID).
constinit pid_t watcher_alive = 0;
constinit pid_t watched_pid = 0;
constinit CrashNotice watch_notice = nullptr;
void* watch_stack = nullptr;

#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool can_watch = true;

unsigned long thread_pointer() noexcept {
#if defined(__x86_64__)
  unsigned long pointer;
  asm("mov %%fs:0, %0" : "=r"(pointer));
  return pointer;
#else
  return reinterpret_cast<unsigned long>(__builtin_thread_pointer());
#endif
}

// Read while static initialisation runs on the process's first thread. Its thread-local
// storage lives as long as the process, so the watcher runs on it, whichever thread makes it.
const unsigned long first_thread_pointer = thread_pointer();

// A system call that leaves errno alone.
[[gnu::no_sanitize_thread, gnu::no_sanitize_address]] long quiet_syscall(long number, long a = 0, long b = 0,
                                                                         long c = 0, long d = 0) noexcept {
#if defined(__x86_64__)
  long result;
  register long r10 asm("r10") = d;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return result;
#else
  register long x8 asm("x8") = number;
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  register long x3 asm("x3") = d;
  asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
#endif
}

// True once the process is gone; false when the watch is over.
[[gnu::no_sanitize_thread, gnu::no_sanitize_address]] bool wait_for_unseen_end() noexcept {
  // Every signal blocked (the kernel's set is 64 bits): the process's interrupts and alarms,
  // and whatever is sent to its group, are not the watcher's.
  const unsigned long all = ~0UL;
  quiet_syscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all), 0, sizeof all);
  const timespec period{0, watch_period_ns};
  for (;;) {
    quiet_syscall(SYS_futex, reinterpret_cast<long>(&watch_state), FUTEX_WAIT_PRIVATE, watching,
                  reinterpret_cast<long>(&period));
    if (__atomic_load_n(&watch_state, __ATOMIC_ACQUIRE) != watching) return false;
    if (quiet_syscall(SYS_getppid) != watched_pid) return true;
  }
}
#else
constexpr bool can_watch = false;
constexpr unsigned long first_thread_pointer = 0;
bool wait_for_unseen_end() noexcept { return false; }
#endif

// The group only: the child itself died by its death signal and may be reaped by now, its pid
// free for another process; its group's id stays taken while anything of it lives.
bool kill_group_left(const detail::OwnedChild& child) noexcept {
  return child.process > 0 && ::kill(-static_cast<pid_t>(child.process), SIGKILL) == 0;
}

bool group_still_there(const detail::OwnedChild& child) noexcept {
  return child.process > 0 && ::kill(-static_cast<pid_t>(child.process), 0) == 0;
}

void after_the_end() noexcept {
#ifdef __SANITIZE_THREAD__
  AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
  AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
#endif
  // An end of the process's own that was cut short has written its notice, or began to.
  const bool seen = detail::own_end_begun() || detail::crash_under_way();
  detail::bound_step(watch_notice_seconds, SIGKILL);
  detail::count_children_left(kill_group_left);
  if (!seen && watch_notice != nullptr) watch_notice({});
  detail::bound_step(watch_cleanup_seconds, SIGKILL);
  for (unsigned waited = 0;
       waited < watch_kill_ms && !detail::crash_time_up() && detail::count_children_left(group_still_there) > 0;
       ++waited) {
    detail::pause_for_ms(1);
  }
  detail::for_each_dir_left(detail::remove_tree_at_crash);
  detail::bound_step(0, SIGKILL);
}

int watcher_main(void*) {
  if (wait_for_unseen_end()) after_the_end();
  ::syscall(SYS_exit, 0);
  return 0;
}

// A watch with no notice has nothing to do until the process owns a child or a directory:
// its watcher starts with the first of them.
detail::DeferredStart deferred_watch;

void start_watcher(CrashNotice notice) noexcept {
  if (watcher_pid.load() != 0) return;
  if (watch_stack == nullptr) {
    void* stack = ::mmap(nullptr, watch_stack_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED) return;
    watch_stack = stack;
  }
  watched_pid = ::getpid();
  watch_notice = notice;
  __atomic_store_n(&watch_state, watching, __ATOMIC_RELEASE);
  // The process's descriptors, shared (so the notice finds the outputs as the process left
  // them, and the watcher copies none), signal actions of its own, a process of its own, the
  // first thread's thread-local storage; no SIGCHLD when it ends: the end of the watch waits
  // for it.
  const pid_t watcher =
      ::__clone(watcher_main, static_cast<char*>(watch_stack) + watch_stack_size,
                CLONE_VM | CLONE_FILES | CLONE_FS | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID, nullptr,
                &watcher_alive, reinterpret_cast<void*>(first_thread_pointer), &watcher_alive);
  if (watcher < 0) {
    __atomic_store_n(&watch_state, watch_over, __ATOMIC_RELEASE);
    return;
  }
  watcher_pid.store(watcher);
}

}  // namespace

namespace detail {

void end_unseen_end_watch() noexcept {
  const pid_t watcher = watcher_pid.exchange(0);
  if (watcher == 0) return;
  const int saved_errno = errno;
  __atomic_store_n(&watch_state, watch_over, __ATOMIC_RELEASE);
  ::syscall(SYS_futex, &watch_state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  // Bounded, whatever holds the watcher up (a SIGSTOP of its own): once it has ended, it is
  // reaped at once; otherwise it is left, to end on its own.
  const timespec patience{2, 0};
  // A shared wait: the system's wake at the watcher's end is not a private one.
  for (pid_t alive; (alive = __atomic_load_n(&watcher_alive, __ATOMIC_ACQUIRE)) != 0;) {
    if (::syscall(SYS_futex, &watcher_alive, FUTEX_WAIT, alive, &patience, nullptr, 0) != 0 && errno == ETIMEDOUT) {
      break;
    }
  }
  int status = 0;
  if (__atomic_load_n(&watcher_alive, __ATOMIC_ACQUIRE) == 0) {
    while (::waitpid(watcher, &status, __WCLONE) < 0 && errno == EINTR && !crash_time_up()) {
    }
  }
  errno = saved_errno;
}

void start_deferred_unseen_end_watch() noexcept {
  deferred_watch.start_if_armed([] { start_watcher(nullptr); });
}

}  // namespace detail

UnseenEndWatch::UnseenEndWatch(CrashNotice notice) noexcept {
  if (!can_watch || !in_original_process()) return;
  if (notice == nullptr) {
    deferred_watch.arm();
    return;
  }
  start_watcher(notice);
}

UnseenEndWatch::~UnseenEndWatch() {
  deferred_watch.disarm();
  detail::end_unseen_end_watch();
}

}  // namespace platform
