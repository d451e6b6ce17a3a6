// The notice of a crash, once per process, and the end of what the process owns.
#include <atomic>

#include "crash_handling.hpp"
#include "owned_registry.hpp"

namespace platform::detail {

namespace {

std::atomic<CrashNotice> notice_fn{nullptr};
std::atomic<bool> noticed{false};

}  // namespace

void set_crash_notice(CrashNotice notice) noexcept { notice_fn.store(notice); }

void notice_crash(std::string_view what) noexcept {
  if (noticed.exchange(true)) wait_for_process_end();
  if (CrashNotice notice = notice_fn.load()) notice(what);
  release_owned_at_crash();
}

}  // namespace platform::detail
