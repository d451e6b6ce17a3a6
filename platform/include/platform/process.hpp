#pragma once
// Running a child process to completion with all three standard streams on pipes.
// No shell anywhere: a vfork-style clone and execve on Linux, CreateProcessW on Windows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform {

struct ExitStatus {
  // The exit code; on POSIX a child killed by a signal gets 0x100 + the signal number (above
  // any real exit code; see process_posix.cpp), so it never reads as success. On Windows the
  // full 32-bit code.
  std::uint32_t code = 0;

  bool success() const noexcept { return code == 0; }
  // The code a child that ended on its own exited with (for a crash: the code above).
  std::uint32_t exit_code() const noexcept { return code; }
  // How a child that crashed ended, "SIGSEGV (segmentation fault)" or "exception 0xC0000005
  // (access violation)"; none for a child that exited.
  std::optional<std::string> crash_name() const;
  // "ExitStatus(ExitStatus(2))"
  std::string debug() const;
};

// Whether a watched marker (Command::watch) appeared in each output.
struct MarkerSeen {
  std::string marker;
  bool in_stdout = false;
  bool in_stderr = false;
};

struct Output {
  ExitStatus status;
  // What is kept of each output: all of it, or its first and last Command::keep_output bytes
  // with one line between them that says how many bytes were left out.
  std::string stdout_bytes;
  std::string stderr_bytes;
  // Bytes of each output that the text above leaves out; 0 when it is whole.
  std::uint64_t stdout_left_out = 0;
  std::uint64_t stderr_left_out = 0;
  // Every watched marker in the order watched, searched in the whole of each output as it was
  // read, so the answer does not depend on what is kept.
  std::vector<MarkerSeen> markers{};
  // The child exited but something it started kept an output open past the grace period:
  // the bytes are what came before the outputs were closed.
  bool outputs_cut = false;
  // The child ran past its time limit and was stopped, with everything it started.
  bool timed_out = false;

  // Whether the watched `marker` appeared in that output. A marker that was not watched has
  // no answer: std::invalid_argument.
  bool stdout_has(std::string_view marker) const;
  bool stderr_has(std::string_view marker) const;
};

// How long the outputs of a child that has exited are still read while a process it started
// keeps them open. After that they are closed and the run says so on standard error.
inline constexpr std::chrono::milliseconds output_grace_period{2000};

// How much of the start and of the end of each output a run keeps by default: a child that
// writes without end costs a bounded amount of memory.
inline constexpr std::size_t default_output_kept = std::size_t{1} << 20;

class Command {
 public:
  explicit Command(std::string program) : program_(std::move(program)) {}

  Command& arg(std::string value);
  Command& args(std::vector<std::string> values);
  // Overrides (or adds) one variable of the inherited environment.
  Command& env(std::string name, std::string value);
  // Bytes written to the child's standard input while its outputs are read; without a call
  // the input is closed at once.
  Command& stdin_bytes(std::string bytes);
  // Standard error led into the same pipe as standard output: one stream, in the order
  // written, all of it in stdout_bytes.
  Command& merge_outputs();
  // The child writes to this process's own standard output and error; nothing is read.
  Command& inherit_outputs();
  // A child still running this long after its start is stopped, with everything it started
  // (its process group is asked to end, then killed after a short grace; on Windows its job is
  // ended), and the output says so.
  Command& time_limit(std::chrono::milliseconds limit);
  // Searches both outputs for `marker` (non-empty) while they are read, across the
  // boundaries of reads; the answer is in Output::markers.
  Command& watch(std::string marker);
  // Keeps the first and the last `bytes` of each output (default_output_kept by default);
  // SIZE_MAX keeps every byte.
  Command& keep_output(std::size_t bytes);
  // Each piece of standard output (with merge_outputs, of both), as it is read, goes to `to`
  // on the thread that runs the command, and none is kept in Output::stdout_bytes: for a
  // caller that keeps the output itself, where others can see it while the child runs.
  Command& stream_output(std::function<void(std::string_view)> to);

  const std::string& program() const noexcept { return program_; }
  const std::vector<std::string>& arguments() const noexcept { return args_; }
  const std::vector<std::pair<std::string, std::string>>& env_overrides() const noexcept { return env_; }
  const std::optional<std::string>& input() const noexcept { return stdin_; }
  bool outputs_merged() const noexcept { return outputs_ == Outputs::merged; }
  bool outputs_inherited() const noexcept { return outputs_ == Outputs::inherited; }
  const std::optional<std::chrono::milliseconds>& limit() const noexcept { return time_limit_; }
  const std::vector<std::string>& watched() const noexcept { return markers_; }
  std::size_t output_kept() const noexcept { return kept_; }

  // Runs to completion without a time limit: until the child has exited and its outputs are
  // closed, or the grace period after its exit has passed. The child is one of the process's
  // owned children meanwhile (owned.hpp), with everything it starts, and whatever it leaves
  // running is ended with it. The child starts with no signal blocked and every signal at its
  // default action; on Linux in a session of its own (no controlling terminal, so it cannot
  // be stopped for reading one) and killed if the thread that started it ends first. Only a
  // failure to start, to serve the pipes or to wait is an error; its debug description names
  // the program and the operating system's error.
  Result<Output> run() const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::optional<std::string> stdin_;
  enum class Outputs { separate, merged, inherited } outputs_ = Outputs::separate;
  std::optional<std::chrono::milliseconds> time_limit_;
  std::vector<std::string> markers_;
  std::size_t kept_ = default_output_kept;
  std::function<void(std::string_view)> stream_;
};

}  // namespace platform
