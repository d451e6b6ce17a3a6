#pragma once
// The line between Command::run (process.cpp, the same everywhere) and the system files
// (process_posix.cpp, process_windows.cpp). process.cpp checks the command, names errors,
// merges the environment and drives a run; a system file only starts a child, serves its
// pipes and reaps it, with the primitives declared here.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "owned_registry.hpp"
#include "platform/io_error.hpp"
#include "platform/process.hpp"
#include "process_output.hpp"

namespace platform::detail {

// One end of a pipe: a descriptor on POSIX, a HANDLE on Windows. Closed when dropped.
class PipeEnd {
 public:
  PipeEnd() = default;
  explicit PipeEnd(std::intptr_t value) : value_(value), open_(true) {}
  PipeEnd(PipeEnd&& other) noexcept : value_(other.value_), open_(std::exchange(other.open_, false)) {}
  PipeEnd& operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = other.value_;
      open_ = std::exchange(other.open_, false);
    }
    return *this;
  }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() { reset(); }

  bool open() const noexcept { return open_; }
  std::intptr_t get() const noexcept { return value_; }
  std::intptr_t release() noexcept {
    open_ = false;
    return value_;
  }
  void reset() noexcept;  // per system

 private:
  std::intptr_t value_ = 0;
  bool open_ = false;
};

// A child that has started and is entered among the owned children, with this process's ends
// of its pipes (no input end when there is nothing to write).
struct StartedChild {
  OwnedChild os;
  OwnedToken token = 0;
  PipeEnd input, output, error;
};

// What serving the pipes came to: whether the outputs were cut after the grace period, or
// the system's error that stopped the serving.
struct Served {
  bool outputs_cut = false;
  std::optional<IoError> error;
  bool deadline_passed = false;  // the child was still running at the deadline
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// How long a child stopped at its time limit has to end on its own before it is killed.
inline constexpr std::chrono::milliseconds stop_grace_period{2000};

// The child's ends of its pipes, while it is being started: its output end also serves as its
// error end when the outputs are merged; none of either when they are inherited.
struct ChildEnds {
  PipeEnd input, output, error;
  const PipeEnd& errors() const noexcept { return error.open() ? error : output; }
};

// --- shared, in process.cpp ---------------------------------------------------------------

// Makes the pipes `command` asks for: the child's ends in `ends`, this process's in `child`
// (no input end when there is nothing to write). The system's error when one cannot be made.
std::optional<IoError> make_child_pipes(const Command& command, StartedChild& child, ChildEnds& ends);

// "<what> `<program>`: <the system's message>", keeping the error's kind and code.
IoError named_error(std::string_view what, const std::string& program, IoError error);
// An argument, a name or a value that cannot reach the child as given.
IoError invalid_command(const std::string& program, std::string_view why);

// The name of an environment entry "NAME=value". Windows keeps hidden entries such as
// "=C:=C:\dir" whose name starts with '=': the name ends at the next one.
template <class Char>
std::basic_string_view<Char> environment_name(std::basic_string_view<Char> entry) {
  return entry.substr(0, entry.find(Char('='), 1));
}

// The inherited entries that no override names, in their order, then the overrides'
// entries: what the child's environment holds. `same` compares two names as the system does.
template <class Entry, class SameName>
std::vector<Entry> merged_environment(std::vector<Entry> inherited, const std::vector<Entry>& overrides,
                                      SameName same) {
  using View = std::basic_string_view<typename Entry::value_type>;
  std::erase_if(inherited, [&](const Entry& entry) {
    const View name = environment_name(View(entry));
    for (const Entry& o : overrides) {
      if (same(name, environment_name(View(o)))) return true;
    }
    return false;
  });
  inherited.insert(inherited.end(), overrides.begin(), overrides.end());
  return inherited;
}

// release_child with the reap step as any callable, run with the registry locked.
template <class Reap>
void release_child_reaping(OwnedToken token, Reap&& reap) noexcept {
  using Step = std::remove_reference_t<Reap>;
  release_child(
      token, [](void* step) { (*static_cast<Step*>(step))(); }, &reap);
}

// --- per system ----------------------------------------------------------------------------

// A pipe, neither end inherited by children unless passed on purpose. False with the system's
// error left for IoError::last_os_error().
bool make_pipe(PipeEnd& read_end, PipeEnd& write_end);

// Why this system cannot pass the command as given, beyond the shared checks; or nothing.
std::optional<std::string_view> refused_by_system(const Command& command);

// Starts the program and enters it among the owned children. The error is the system's own;
// the caller names the program.
Result<StartedChild> start_child(const Command& command);

// Writes `input` while both outputs are read into the sinks, until the child has closed
// both outputs, or the grace period after its own exit has passed, or the deadline has passed
// (then the pipes stay open, for what the child writes as it is stopped). With no pipes (the
// outputs inherited) it waits for the child's exit, or the deadline. Closes the pipe ends.
Served serve_child(StartedChild& child, std::string_view input, OutputSink& out, OutputSink& err, Deadline deadline);

// Asks the child and what it started to end (SIGTERM to the pid and the group; on Windows its
// job is ended at once), and kills them after stop_grace_period.
void stop_child(StartedChild& child) noexcept;

// Waits for the child's exit, ends whatever it left running (its process group; its job),
// and takes it out of the owned children. The exit status, or the system's error.
Result<ExitStatus> reap_child_exit(StartedChild& child) noexcept;

// Ends a child that the run gives up on (an error, memory run out): kills it and what it
// started, reaps it, and takes it out of the owned children.
void abandon_child(StartedChild& child) noexcept;

}  // namespace platform::detail
