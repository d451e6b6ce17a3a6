#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/thread.hpp"
#include "win_text.hpp"

namespace platform {

std::uint64_t current_thread_id() noexcept { return ::GetCurrentThreadId(); }

void set_current_thread_os_name(std::string_view name) noexcept {
  // SetThreadDescription arrived with Windows 10 1607; look it up so older systems (and
  // older wine) still run, without a name.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set_description) return;
  try {
    std::wstring wide = detail::to_wide(name.substr(0, name.find('\0')));
    set_description(::GetCurrentThread(), wide.c_str());
  } catch (...) {
    // Out of memory for a name: the thread simply stays unnamed.
  }
}

bool main_thread_stack_bounded() noexcept { return true; }

unsigned available_parallelism() noexcept {
  // A process restricted to some processors (start /affinity, job objects) sees its mask;
  // otherwise count every processor.
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0 &&
      process_mask != system_mask) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
  }
  return std::thread::hardware_concurrency();
}

}  // namespace platform
