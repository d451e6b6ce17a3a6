/*
 * Writes an empty file at a given path and removes it when the process ends through the runner, so
 * a file left behind shows that it ended otherwise.
 */
#include "runner/driver/premature_exit.hpp"

#include <atomic>
#include <string>

#include "platform/fs.hpp"
#include "runner/driver/thread_state.hpp"

namespace runner::detail {

namespace {

// Never destroyed: the process may end from any thread, during static destruction too.
std::atomic<std::string*> created{nullptr};

}  // namespace

void create_premature_exit_file(const std::optional<std::string>& path) noexcept {
  if (!path) return;
  try {
    if (auto error = platform::write_file(*path, "")) {
      write_direct(platform::StdStream::err,
                   "warning: cannot create the premature-exit file " + *path + ": " + error->debug() + "\n");
      return;
    }
    // Remembered only once written, so a file that could not be created is not removed later.
    delete created.exchange(new std::string(*path));
  } catch (...) {
  }
}

void remove_premature_exit_file() noexcept {
  // The exchange lets just one of several ending threads remove the file.
  std::string* path = created.exchange(nullptr);
  if (path == nullptr) return;
  try {
    static_cast<void>(platform::remove_file(*path));
  } catch (...) {
  }
}

}  // namespace runner::detail
