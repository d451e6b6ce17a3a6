// The registry of what the process owns, and its release at an early end.
#include "platform/owned.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "crash_handling.hpp"
#include "owned_registry.hpp"

namespace platform {

namespace detail {

namespace {

// What a crash can still release: the registry's entries, seen through slots that a signal
// handler reads without a lock. Whoever empties a slot owns its entry from then on: the
// registry ends and reaps or removes it as usual, or the crash does and the registry leaves
// it alone (the process is ending). The slots come in blocks chained as they fill, each made
// by the registry under its lock and never freed, so a handler walks them without allocating
// and however many entries there are.
constexpr std::size_t crash_block_size = 256;

template <class T>
class CrashSlots {
 public:
  // A slot holds an entry's address; a crash that has taken the entry for its own end marks
  // it (the low bit: entries are aligned) and leaves it there until it is done.
  using Slot = std::atomic<std::uintptr_t>;

  // Null when no slot could be had (memory ran out): the entry is left to the ordinary ends.
  Slot* put(const T* entry) noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(entry);
    Block* block = &first_;
    for (;;) {
      for (Slot& slot : block->slots) {
        std::uintptr_t empty = 0;
        if (slot.compare_exchange_strong(empty, value)) return &slot;
      }
      Block* next = block->next.load();
      if (next == nullptr) {
        next = new (std::nothrow) Block;
        if (next == nullptr) return nullptr;
        block->next.store(next);
      }
      block = next;
    }
  }

  // False when a crash has taken the entry.
  static bool take(Slot* slot, const T* entry) noexcept {
    if (slot == nullptr) return true;
    auto value = reinterpret_cast<std::uintptr_t>(entry);
    return slot->compare_exchange_strong(value, 0);
  }

  // For the crash: marks every entry still in a slot as the crash's and passes it to `use`.
  template <class Use>
  void mark_all(Use use) noexcept {
    for (Block* block = &first_; block != nullptr; block = block->next.load()) {
      for (Slot& slot : block->slots) {
        std::uintptr_t value = slot.load();
        while ((value & 1) == 0 && value != 0 && !slot.compare_exchange_weak(value, value | 1)) {
        }
        if ((value & 1) == 0 && value != 0) use(*reinterpret_cast<const T*>(value));
      }
    }
  }

  // Every entry still in a slot, taken by a crash or not, for a watch that finds the process
  // gone: nothing changes the slots any more.
  template <class Use>
  void visit_all(Use use) const noexcept {
    for (const Block* block = &first_; block != nullptr; block = block->next.load()) {
      for (const Slot& slot : block->slots) {
        const std::uintptr_t value = slot.load() & ~std::uintptr_t{1};
        if (value != 0) use(*reinterpret_cast<const T*>(value));
      }
    }
  }

  // Then, once `use` has been given every marked entry, empties their slots.
  template <class Use>
  void take_marked(Use use) noexcept {
    for (Block* block = &first_; block != nullptr; block = block->next.load()) {
      for (Slot& slot : block->slots) {
        const std::uintptr_t value = slot.load();
        if ((value & 1) == 0) continue;
        use(*reinterpret_cast<const T*>(value & ~std::uintptr_t{1}));
        slot.store(0);
      }
    }
  }

 private:
  struct Block {
    std::array<Slot, crash_block_size> slots{};
    std::atomic<Block*> next{nullptr};
  };
  Block first_;
};

struct Child {
  OwnedChild child;
  CrashSlots<OwnedChild>::Slot* slot = nullptr;
  bool ended_here = false;  // by an early end, unless a crash took it first
};

struct Registry {
  std::mutex lock;
  std::condition_variable adopted;
  int adopting = 0;  // children being started, directories being made
  // Nodes of a map stay where they are, so the crash slots can point at them.
  std::map<OwnedToken, Child> children;
  std::map<std::string, CrashSlots<std::string>::Slot*> dirs;  // each with its crash slot
  OwnedToken next = 1;
  bool ending = false;
  std::thread::id ender;
};

// Ready before any code runs and never destroyed (atomics alone), so that a crash handler
// finds them without making anything, whether or not the registry was ever used.
constinit CrashSlots<OwnedChild> crash_children;
constinit CrashSlots<std::string> crash_dirs;
// Adoptions under way, for a crash, which takes no lock: once `closed_at_crash` is set no new
// one begins, and the crash waits for those begun to reach their slots before it sweeps them.
constinit std::atomic<int> adopting_now{0};
constinit std::atomic<bool> closed_at_crash{false};
// An ordinary early end has begun (release_owned), for a watch that finds the process gone.
constinit std::atomic<bool> release_begun{false};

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
  start_deferred_watches();
  adopting_now.fetch_add(1);
  if (closed_at_crash.load()) {
    adopting_now.fetch_sub(1);
    wait_for_process_end();
  }
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.ending) {
    guard.unlock();
    adopting_now.fetch_sub(1);
    wait_for_process_end();
  }
  ++r.adopting;
}

namespace {

void done_adopting(Registry& r) noexcept {
  if (--r.adopting == 0) r.adopted.notify_all();
  adopting_now.fetch_sub(1);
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
    const auto entry = r.dirs.emplace(path, nullptr).first;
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

void kill_owned_at_crash() noexcept {
  // Nothing new is made from now on; what is being made reaches its slot first (a start takes
  // moments), and the wait is bounded all the same.
  closed_at_crash.store(true);
  for (int waited = 0; adopting_now.load() > 0 && waited < 2000 && !crash_time_up(); ++waited) pause_for_ms(1);
  crash_children.mark_all([](const OwnedChild& child) { kill_child(child); });
}

bool own_end_begun() noexcept { return release_begun.load() || closed_at_crash.load(); }

std::size_t count_children_left(bool (*use)(const OwnedChild& child)) noexcept {
  std::size_t count = 0;
  crash_children.visit_all([use, &count](const OwnedChild& child) { count += use(child) ? 1 : 0; });
  return count;
}

void for_each_dir_left(void (*use)(const char* path)) noexcept {
  crash_dirs.visit_all([use](const std::string& dir) { use(dir.c_str()); });
}

void release_owned_at_crash() noexcept {
  // Every child is signalled before any is waited for, as at an early end.
  kill_owned_at_crash();
  crash_children.take_marked([](const OwnedChild& child) { reap_child(child); });
  // A home can be removed only once the zarn working in it is gone.
  crash_dirs.mark_all([](const std::string& dir) { remove_tree_at_crash(dir.c_str()); });
}

}  // namespace detail

namespace {

// How long an early end lets its children end on their own before it kills them.
constexpr auto polite_end_period = std::chrono::seconds(2);

}  // namespace

void release_owned() noexcept {
  // A child that a test fork()ed has a copy of the registry: what it names is not the child's.
  if (!in_original_process()) return;
  detail::Registry& r = detail::registry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.ending) {
    if (r.ender == std::this_thread::get_id()) return;
    guard.unlock();
    detail::wait_for_process_end();
  }
  r.ending = true;
  r.ender = std::this_thread::get_id();
  detail::release_begun.store(true);
  // A child being started or a directory being made is entered first (a start takes
  // moments), so it is ended here with the rest.
  r.adopted.wait(guard, [&] { return r.adopting == 0; });
  // First asked, for a moment, so that a child that cleans up after itself (the suite started
  // again for one test, with homes of its own) can; then every child is killed before any is
  // waited for, so they all die at once.
  bool asked = false;
  for (const auto& [token, entry] : r.children) asked = detail::ask_child_to_end(entry.child) || asked;
  const auto give_up = std::chrono::steady_clock::now() + polite_end_period;
  while (asked && std::chrono::steady_clock::now() < give_up &&
         !std::all_of(r.children.begin(), r.children.end(),
                      [](const auto& child) { return detail::child_has_ended(child.second.child); })) {
    detail::pause_for_ms(2);
  }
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
  // Nothing is left to watch for: the process ends now.
  detail::end_unseen_end_watch();
}

}  // namespace platform
