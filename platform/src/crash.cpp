// The notice of a crash, once per process, and the end of what the process owns, each step
// bounded so that a crash ends whatever the children or the reader of standard error do.
#include <atomic>

#include "crash_handling.hpp"
#include "owned_registry.hpp"
#include "platform/owned.hpp"

namespace platform::detail {

namespace {

// The notice may meet a full pipe nobody reads; reaping killed children and removing homes
// takes moments, unless the system is stuck.
constexpr unsigned notice_seconds = 5;
constexpr unsigned cleanup_seconds = 10;
// Long enough for the first crash to finish both steps and their grace.
constexpr unsigned second_crash_wait_ms = (notice_seconds + cleanup_seconds + 5) * 1000;

std::atomic<CrashNotice> notice_fn{nullptr};
std::atomic<bool> noticed{false};

}  // namespace

void set_crash_notice(CrashNotice notice) noexcept { notice_fn.store(notice); }

bool crash_under_way() noexcept { return noticed.load(); }

void notice_crash(std::string_view what, int signal) noexcept {
  if (!in_original_process()) return;
  if (noticed.exchange(true)) {
    pause_for_ms(second_crash_wait_ms);
    return;
  }
  // The children first: they die even if the notice cannot be written.
  bound_step(notice_seconds, signal);
  kill_owned_at_crash();
  if (CrashNotice notice = notice_fn.load()) notice(what);
  bound_step(cleanup_seconds, signal);
  release_owned_at_crash();
  end_unseen_end_watch();
  bound_step(0, signal);
}

}  // namespace platform::detail
