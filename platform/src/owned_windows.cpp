// Ending children and taking console control events on Windows. Each child runs in a job
// object of its own that kills everything in it when its last handle closes, so whatever the
// child started ends with it even if this process dies without a word; an early end
// terminates the jobs at once. The console's control events arrive on a thread the system
// starts for them, where anything may be done.

#include <windows.h>

#include <atomic>

#include "crash_handling.hpp"
#include "owned_registry.hpp"
#include "platform/owned.hpp"

namespace platform {

namespace detail {

void kill_child(const OwnedChild& child) noexcept {
  if (child.job != 0) {
    ::TerminateJobObject(reinterpret_cast<HANDLE>(child.job), 1);
  } else if (child.process != 0) {
    ::TerminateProcess(reinterpret_cast<HANDLE>(child.process), 1);
  }
}

bool ask_child_to_end(const OwnedChild&) noexcept { return false; }

bool child_has_ended(const OwnedChild& child) noexcept {
  return child.process == 0 || ::WaitForSingleObject(reinterpret_cast<HANDLE>(child.process), 0) == WAIT_OBJECT_0;
}

void reap_child(const OwnedChild& child) noexcept {
  // Bounded: a process the system is slow to tear down must not keep this one alive.
  if (child.process != 0) ::WaitForSingleObject(reinterpret_cast<HANDLE>(child.process), 10000);
}

// An exception filter runs on the crashing thread as ordinary code, so the ordinary removal
// serves; what it cannot remove it still names.
void remove_tree_at_crash(const char* path) noexcept {
  try {
    remove_tree_reporting(path);
  } catch (...) {
  }
}

// The console's events come on threads of the system's: nothing waits to be started.
void start_deferred_watches() noexcept {}

}  // namespace detail

namespace {

std::atomic<void (*)(std::string_view) noexcept> interrupt_callback{nullptr};
std::atomic<int> events_seen{0};

BOOL WINAPI on_console_event(DWORD event) {
  const char* name = nullptr;
  switch (event) {
    case CTRL_C_EVENT: name = "Ctrl-C"; break;
    case CTRL_BREAK_EVENT: name = "Ctrl-Break"; break;
    case CTRL_CLOSE_EVENT: name = "console close"; break;
    default: return FALSE;
  }
  // A crash ends the process with its own code, once it has ended what is owned.
  if (detail::crash_under_way()) {
    detail::pause_for_ms(INFINITE);
    return TRUE;
  }
  if (events_seen.fetch_add(1) != 0) {
    // A second event (each comes on a thread of its own): whatever holds the first up, the
    // end comes now.
    detail::release_owned_at_crash();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
  }
  // The notice first: it may let the run report what it knows while the children it waits on
  // still stand; then they end.
  if (auto callback = interrupt_callback.load()) callback(name);
  release_owned();
  // Ended as the system's own handler ends a process for these events, and at once. Left to
  // the next handler, wine's would end it with status 0, as if the run had passed.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

bool in_original_process() noexcept { return true; }

void watch_interrupts(void (*on_interrupt)(std::string_view signal_name) noexcept) {
  void (*none)(std::string_view) noexcept = nullptr;
  if (!interrupt_callback.compare_exchange_strong(none, on_interrupt)) return;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace platform
