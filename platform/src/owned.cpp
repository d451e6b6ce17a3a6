// The registry of what the process owns, and its release at an early end.
#include "platform/owned.hpp"

#include <algorithm>
#include <chrono>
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

OwnedToken adopt_child(OwnedChild child) noexcept {
  Registry& r = registry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.ending) {
    guard.unlock();
    kill_child(child);
    reap_child(child);
    wait_for_process_end();
  }
  const OwnedToken token = r.next++;
  try {
    r.children.emplace(token, child);
  } catch (...) {
    // Out of memory: the child runs untracked rather than not at all.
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
  if (r.ending) {
    guard.unlock();
    remove_tree_reporting(path);
    wait_for_process_end();
  }
  try {
    r.dirs.push_back(path);
  } catch (...) {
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
