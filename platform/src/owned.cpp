// The registry of what the process owns, and its release at an early end.
#include "platform/owned.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "owned_registry.hpp"

namespace platform {

namespace detail {

namespace {

// What a crash can still release: the registry's entries, seen through slots that a signal
// handler reads without a lock. Whoever empties a slot owns its entry from then on: the
// registry ends and reaps or removes it as usual, or the crash does and the registry leaves
// it alone (the process is ending). Entries beyond the slots are left to the ordinary ends.
constexpr std::size_t crash_slot_count = 256;

template <class T>
class CrashSlots {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  std::size_t put(const T* entry) noexcept {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const T* empty = nullptr;
      if (slots_[i].compare_exchange_strong(empty, entry)) return i;
    }
    return none;
  }

  // False when a crash has taken the entry.
  bool take(std::size_t slot, const T* entry) noexcept {
    if (slot == none) return true;
    return slots_[slot].compare_exchange_strong(entry, nullptr);
  }

  template <class Use>
  void take_all(Use use) noexcept {
    for (auto& slot : slots_) {
      if (const T* entry = slot.exchange(nullptr)) use(*entry);
    }
  }

 private:
  std::array<std::atomic<const T*>, crash_slot_count> slots_{};
};

struct Child {
  OwnedChild child;
  std::size_t slot = CrashSlots<OwnedChild>::none;
  bool ended_here = false;  // by an early end, unless a crash took it first
};

struct Registry {
  std::mutex lock;
  std::condition_variable adopted;
  int adopting = 0;  // children being started, directories being made
  // Nodes of a map stay where they are, so the crash slots can point at them.
  std::map<OwnedToken, Child> children;
  std::map<std::string, std::size_t> dirs;  // each with its crash slot
  OwnedToken next = 1;
  bool ending = false;
  std::thread::id ender;
};

// Ready before any code runs and never destroyed (atomics alone), so that a crash handler
// finds them without making anything, whether or not the registry was ever used.
constinit CrashSlots<OwnedChild> crash_children;
constinit CrashSlots<std::string> crash_dirs;

// Never destroyed: threads of abandoned tests may still use it while the process exits.
Registry& registry() noexcept {
  static Registry& r = *new Registry;
  return r;
}

}  // namespace

void wait_for_process_end() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void begin_adopting() noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.ending) {
    guard.unlock();
    wait_for_process_end();
  }
  ++r.adopting;
}

namespace {

void done_adopting(Registry& r) noexcept {
  if (--r.adopting == 0) r.adopted.notify_all();
}

}  // namespace

void give_up_adopting() noexcept {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  done_adopting(r);
}

// Entered even when the process is ending: the ending thread waits for every adoption under
// way and then ends what is entered, this child included.
OwnedToken adopt_child(OwnedChild child) noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  const OwnedToken token = r.next++;
  bool entered = false;
  try {
    Child& entry = r.children.emplace(token, Child{child}).first->second;
    entry.slot = crash_children.put(&entry.child);
    entered = true;
  } catch (...) {
    // Out of memory: the child runs untracked rather than not at all.
  }
  done_adopting(r);
  if (r.ending) {
    guard.unlock();
    if (!entered) {
      kill_child(child);
      reap_child(child);
    }
    wait_for_process_end();
  }
  return token;
}

void release_child(OwnedToken token, void (*reap)(void* context), void* context) noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  const auto found = r.children.find(token);
  if (r.ending || (found != r.children.end() && !crash_children.take(found->second.slot, &found->second.child))) {
    guard.unlock();
    wait_for_process_end();
  }
  reap(context);
  if (found != r.children.end()) r.children.erase(found);
}

void adopt_dir(const std::string& path) noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  bool entered = false;
  try {
    const auto entry = r.dirs.emplace(path, CrashSlots<std::string>::none).first;
    entry->second = crash_dirs.put(&entry->first);
    entered = true;
  } catch (...) {
  }
  done_adopting(r);
  if (r.ending) {
    guard.unlock();
    if (!entered) remove_tree_reporting(path);
    wait_for_process_end();
  }
}

void release_dir(const std::string& path) noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  const auto found = r.dirs.find(path);
  if (r.ending || (found != r.dirs.end() && !crash_dirs.take(found->second, &found->first))) {
    guard.unlock();
    wait_for_process_end();
  }
  if (found != r.dirs.end()) r.dirs.erase(found);
}

void release_owned_at_crash() noexcept {
  // Every child is signalled before any is waited for, as at an early end.
  std::array<OwnedChild, crash_slot_count> taken;
  std::size_t count = 0;
  crash_children.take_all([&](const OwnedChild& child) {
    kill_child(child);
    taken[count++] = child;
  });
  for (std::size_t i = 0; i < count; ++i) reap_child(taken[i]);
  crash_dirs.take_all([](const std::string& dir) { remove_tree_at_crash(dir.c_str()); });
}

}  // namespace detail

void release_owned() noexcept {
  detail::Registry& r = detail::registry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.ending) {
    if (r.ender == std::this_thread::get_id()) return;
    guard.unlock();
    detail::wait_for_process_end();
  }
  r.ending = true;
  r.ender = std::this_thread::get_id();
  // A child being started or a directory being made is entered first (a start takes
  // moments), so it is ended here with the rest.
  r.adopted.wait(guard, [&] { return r.adopting == 0; });
  // Every child is signalled before any is waited for, so they all die at once.
  for (auto& [token, entry] : r.children) {
    entry.ended_here = detail::crash_children.take(entry.slot, &entry.child);
    if (entry.ended_here) detail::kill_child(entry.child);
  }
  for (const auto& [token, entry] : r.children) {
    if (entry.ended_here) detail::reap_child(entry.child);
  }
  guard.unlock();
  // A home can be removed only once the zarn working in it is gone. The entries stay: no
  // other thread changes the registry any more.
  for (const auto& [dir, slot] : r.dirs) {
    if (detail::crash_dirs.take(slot, &dir)) detail::remove_tree_reporting(dir);
  }
}

}  // namespace platform
