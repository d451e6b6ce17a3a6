// Command: the builder, the checks of what can reach a child, the naming of errors and the
// course of a run, the same on every system. The system files (process_posix.cpp,
// process_windows.cpp) start, serve and reap; see process_spawn.hpp for the line between.
#include "platform/process.hpp"

#include <stdexcept>

#include "platform/stdio.hpp"
#include "process_output.hpp"
#include "process_spawn.hpp"

namespace platform {

std::string ExitStatus::debug() const { return "ExitStatus(ExitStatus(" + std::to_string(code) + "))"; }

namespace {

bool seen_in(const std::vector<MarkerSeen>& markers, std::string_view marker, bool MarkerSeen::*stream) {
  for (const MarkerSeen& seen : markers) {
    if (seen.marker == marker) return seen.*stream;
  }
  throw std::invalid_argument("the marker `" + std::string(marker) + "` was not watched");
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Why the command cannot reach a child as given: C strings end at a NUL, and an environment
// entry is "NAME=value", so a name holds no '='.
std::optional<std::string_view> refused(const Command& command) {
  if (has_nul(command.program())) return "the program name holds a NUL byte";
  for (const auto& a : command.arguments()) {
    if (has_nul(a)) return "an argument holds a NUL byte";
  }
  for (const auto& [name, value] : command.env_overrides()) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
      return "an environment variable name or value cannot be passed";
    }
  }
  for (const auto& marker : command.watched()) {
    if (marker.empty()) return "a watched marker is empty";
  }
  return detail::refused_by_system(command);
}

}  // namespace

bool Output::stdout_has(std::string_view marker) const { return seen_in(markers, marker, &MarkerSeen::in_stdout); }
bool Output::stderr_has(std::string_view marker) const { return seen_in(markers, marker, &MarkerSeen::in_stderr); }

Command& Command::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

Command& Command::args(std::vector<std::string> values) {
  for (auto& v : values) args_.push_back(std::move(v));
  return *this;
}

Command& Command::env(std::string name, std::string value) {
  // A later override of the same name replaces the earlier one, so the child sees one value.
  for (auto& [n, v] : env_) {
    if (n == name) {
      v = std::move(value);
      return *this;
    }
  }
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::stdin_bytes(std::string bytes) {
  stdin_ = std::move(bytes);
  return *this;
}

Command& Command::merge_outputs() {
  outputs_ = Outputs::merged;
  return *this;
}

Command& Command::inherit_outputs() {
  outputs_ = Outputs::inherited;
  return *this;
}

Command& Command::time_limit(std::chrono::milliseconds limit) {
  time_limit_ = limit;
  return *this;
}

Command& Command::watch(std::string marker) {
  markers_.push_back(std::move(marker));
  return *this;
}

Command& Command::keep_output(std::size_t bytes) {
  kept_ = bytes;
  return *this;
}

Command& Command::stream_output(std::function<void(std::string_view)> to) {
  stream_ = std::move(to);
  return *this;
}

Result<Output> Command::run() const {
  if (const auto why = refused(*this)) return detail::invalid_command(program_, *why);
  Result<detail::StartedChild> started = detail::start_child(*this);
  if (!started) return detail::named_error("failed to start", program_, std::move(started).error());
  detail::StartedChild& child = started.value();

  Output output;
  detail::Served served;
  try {
    detail::OutputSink out(kept_, markers_, stream_ ? &stream_ : nullptr), err(kept_, markers_);
    const std::string_view input = stdin_ ? std::string_view(*stdin_) : std::string_view();
    detail::Deadline deadline;
    if (time_limit_) deadline = std::chrono::steady_clock::now() + *time_limit_;
    served = detail::serve_child(child, input, out, err, deadline);
    if (served.deadline_passed) {
      // Stopped, with everything it started; what it writes meanwhile is still its output.
      output.timed_out = true;
      detail::stop_child(child);
      served = detail::serve_child(child, std::string_view(), out, err,
                                   std::chrono::steady_clock::now() + detail::stop_grace_period);
      served.outputs_cut = false;
    }
    output.stdout_left_out = out.left_out();
    output.stderr_left_out = err.left_out();
    output.stdout_bytes = out.take();
    output.stderr_bytes = err.take();
    output.markers.reserve(markers_.size());
    for (std::size_t i = 0; i < markers_.size(); ++i)
      output.markers.push_back({markers_[i], out.found(i), err.found(i)});
  } catch (...) {
    // Memory ran out: the child must not outlive the attempt.
    detail::abandon_child(child);
    throw;
  }
  if (served.error) {
    // With its pipes no longer served the child could wait for ever: it is ended.
    detail::abandon_child(child);
    return detail::named_error("failed to read the output of", program_, std::move(*served.error));
  }
  output.outputs_cut = served.outputs_cut;
  if (output.outputs_cut) detail::warn_outputs_cut(program_);
  Result<ExitStatus> status = detail::reap_child_exit(child);
  if (!status) return detail::named_error("failed to wait for", program_, std::move(status).error());
  output.status = status.value();
  return output;
}

namespace detail {

IoError named_error(std::string_view what, const std::string& program, IoError error) {
  error.message = std::string(what) + " `" + program + "`: " + error.message;
  return error;
}

std::optional<IoError> make_child_pipes(const Command& command, StartedChild& child, ChildEnds& ends) {
  if (!make_pipe(ends.input, child.input)) return IoError::last_os_error();
  if (!command.outputs_inherited()) {
    if (!make_pipe(child.output, ends.output)) return IoError::last_os_error();
    if (!command.outputs_merged() && !make_pipe(child.error, ends.error)) return IoError::last_os_error();
  }
  // No input: the child's first read sees end of file, with nothing left for us to close.
  if (!command.input() || command.input()->empty()) child.input.reset();
  return std::nullopt;
}

IoError invalid_command(const std::string& program, std::string_view why) {
  return IoError::custom(ErrorKind::invalid_input, "failed to start `" + program + "`: " + std::string(why));
}

void warn_outputs_cut(const std::string& program) noexcept {
  try {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(output_grace_period).count();
    static_cast<void>(write_all(StdStream::err, "warning: the output of `" + program +
                                                    "` may be incomplete: it exited, but a process it started kept its "
                                                    "output open, which was closed after " +
                                                    std::to_string(seconds) + " s\n"));
  } catch (...) {
  }
}

}  // namespace detail

}  // namespace platform
