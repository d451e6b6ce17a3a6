// The registry of what the process owns, and its release at an early end.
#include "platform/owned.hpp"

#include <algorithm>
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

struct Registry {
  std::mutex lock;
  std::condition_variable adopted;
  int adopting = 0;  // children being started, directories being made
  std::map<OwnedToken, OwnedChild> children;
  std::vector<std::string> dirs;
  OwnedToken next = 1;
  bool ending = false;
  std::thread::id ender;
};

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
    r.children.emplace(token, child);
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
  if (r.ending) {
    guard.unlock();
    wait_for_process_end();
  }
  reap(context);
  r.children.erase(token);
}

void adopt_dir(const std::string& path) noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  bool entered = false;
  try {
    r.dirs.push_back(path);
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
  if (r.ending) {
    guard.unlock();
    wait_for_process_end();
  }
  auto found = std::find(r.dirs.begin(), r.dirs.end(), path);
  if (found != r.dirs.end()) r.dirs.erase(found);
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
  for (const auto& [token, child] : r.children) detail::kill_child(child);
  for (const auto& [token, child] : r.children) detail::reap_child(child);
  r.children.clear();
  std::vector<std::string> dirs = std::move(r.dirs);
  guard.unlock();
  // A home can be removed only once the zarn working in it is gone.
  for (const std::string& dir : dirs) detail::remove_tree_reporting(dir);
}

}  // namespace platform
