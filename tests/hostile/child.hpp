#pragma once
// Runs a built executable as a real child process under hostile conditions: its standard
// output and error closed, on /dev/full, on a pipe whose reader goes after ten bytes, with any
// environment, always under a watchdog. The child leads a process group of its own. When the
// watchdog fires the group gets SIGTERM, so that a runner can end what it started, and
// SIGKILL a few seconds later; after the child ends the group is killed as well.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

enum class Sink {
  pipe,       // collected
  closed,     // the descriptor is closed in the child
  dev_full,   // /dev/full: every write fails with "no space left"
  head_10,    // standard output only: a pipe into `head -c 10`, which exits after ten bytes
  full_pipe,  // a pipe already full that nobody reads: every write blocks
};

struct Launch {
  std::string program;
  std::vector<std::string> args;
  // Set (value) or removed (nullopt) on top of this process's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  Sink out = Sink::pipe;
  Sink err = Sink::pipe;
  std::chrono::milliseconds watchdog{60'000};
  // When set, the watchdog also fires once standard output holds this text (and the child
  // has then had 200 ms more to write).
  std::optional<std::string> stop_after_output;
  // When set: once interrupt_when() holds (asked every few milliseconds), interrupt_signal
  // is sent to the child, or to its whole process group with interrupt_group.
  std::function<bool()> interrupt_when;
  int interrupt_signal = 0;
  bool interrupt_group = false;
  // The same signal once more, 200 ms after the first (a second Ctrl-C).
  bool interrupt_twice = false;
};

struct Run {
  std::uint32_t status = 0;  // exit code, or 0x100 + the signal that ended the child
  bool watchdog_fired = false;
  std::string out;  // what was collected (for head_10: what head passed on)
  std::string err;
};

// Fails the calling test (and returns an empty run) when the child cannot be started.
Run run(const Launch& launch);

inline constexpr std::uint32_t killed_by(int signal) { return 0x100u + static_cast<std::uint32_t>(signal); }

}  // namespace hostile
