#pragma once
// The registry behind owned.hpp: Command::run and TempDir enter what they create and take it
// out again when they are done with it. Shared logic in owned.cpp; how a child is ended lives
// in owned_posix.cpp / owned_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

// A live child as the system knows it. POSIX: the pid, which is also its process group's id.
// Windows: the process handle and the job object that holds it and everything it starts (no
// job when the system refused one).
struct OwnedChild {
  std::intptr_t process = 0;
  std::intptr_t job = 0;
};

using OwnedToken = std::uint64_t;

// Called before a child is started or a directory made: an early end then waits until it has
// been entered (or given up), so nothing slips between its creation and its entry. When the
// process is already ending, the calling thread waits for the end. Every call is followed by
// exactly one adopt_child, adopt_dir or give_up_adopting.
void begin_adopting() noexcept;
void give_up_adopting() noexcept;

// What a process with nothing to say at its early ends defers until it owns something (the
// interrupt's thread, owned_posix.cpp; the watch of an unseen end, unseen_end_posix.cpp)
// starts now, before the first child or directory is entered: begin_adopting calls it. Once
// it returns on any thread, both are in place. Nothing on Windows, which defers nothing.
void start_deferred_watches() noexcept;

// Enters a child that has just started. When the process is already ending, the child is
// ended here and the calling thread waits for the end of the process.
OwnedToken adopt_child(OwnedChild child) noexcept;
// Calls reap(context) with the registry locked and takes the child out, so that an early end
// can never signal a pid that has been reaped (and perhaps reused). When the process is
// ending, the child has been ended already and the calling thread waits for the end.
void release_child(OwnedToken token, void (*reap)(void* context), void* context) noexcept;

// The same for a temporary directory that has just been made, and one that has been removed.
void adopt_dir(const std::string& path) noexcept;
void release_dir(const std::string& path) noexcept;

// Removes a directory tree, trying harder than once: a directory that refuses gets owner
// read, write and search and is tried again, and removal goes on past errors. Whatever is
// still there afterwards gets one line on standard error naming it. In tempdir.cpp.
void remove_tree_reporting(const std::string& path) noexcept;

// Ends at a crash what the ordinary ends have not taken out, for the crash handlers of
// crash_*.cpp (and a forced end after an interrupt). kill_owned_at_crash stops new adoptions,
// waits a moment for those under way and kills every live child; release_owned_at_crash then
// reaps the children and removes the live temporary directories. Async-signal-safe on POSIX;
// their waits end once crash_time_up() holds.
void kill_owned_at_crash() noexcept;
void release_owned_at_crash() noexcept;

// For the watch of an unseen end (unseen_end.hpp), once the process is gone: whether an end
// of its own had begun (release_owned, a crash, a forced end), and every child and directory
// still entered, taken by that end or not (the count: of the children for which `use` held).
bool own_end_begun() noexcept;
std::size_t count_children_left(bool (*use)(const OwnedChild& child)) noexcept;
void for_each_dir_left(void (*use)(const char* path)) noexcept;

// OS bodies: kill the child and everything it started (POSIX: the child itself and its
// process group, which it may have left); wait for it, boundedly, and release its handles.
// Both async-signal-safe on POSIX.
void kill_child(const OwnedChild& child) noexcept;
// Asks a child and its group to end (SIGTERM), so that one that cleans up after itself (the
// suite started again for one test) can; false where a child cannot be asked (Windows: only
// its job ends it). Whether it has ended, without reaping it.
bool ask_child_to_end(const OwnedChild& child) noexcept;
bool child_has_ended(const OwnedChild& child) noexcept;
void reap_child(const OwnedChild& child) noexcept;
// Removes a directory tree as far as it can, silently, where no lock may be taken and nothing
// allocated (POSIX; on Windows from an exception filter).
void remove_tree_at_crash(const char* path) noexcept;

// The calling thread waits for the end of the process, which another thread is bringing.
[[noreturn]] void wait_for_process_end() noexcept;

}  // namespace platform::detail
