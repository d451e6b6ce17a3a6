// Thread names reach the system where it can hold them (SetThreadDescription, Windows 10
// 1607 and later), and thread ids are the system's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/thread.hpp"
#include "raw_spawn.hpp"

namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

TEST(WindowsThreads, NameAndIdAreTheSystemsOwn) {
  const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));

  std::string seen_name;
  std::uint64_t seen_id = 0;
  DWORD system_id = 0;
  std::thread worker([&] {
    // Longer than the 15 bytes Linux allows, and not ASCII: Windows keeps it whole.
    platform::set_current_thread_os_name("positional_mangled_body_rejected ü");
    seen_id = platform::current_thread_id();
    system_id = GetCurrentThreadId();
    if (get_description) {
      PWSTR name = nullptr;
      if (SUCCEEDED(get_description(GetCurrentThread(), &name)) && name) {
        seen_name = wintest::narrow(name);
        LocalFree(name);
      }
    }
  });
  worker.join();

  EXPECT_EQ(seen_id, system_id);
  EXPECT_NE(seen_id, platform::current_thread_id());
  if (!get_description) GTEST_SKIP() << "this system has no thread descriptions";
  EXPECT_EQ(seen_name, "positional_mangled_body_rejected ü");
}

}  // namespace
