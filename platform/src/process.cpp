// The builder half of Command and ExitStatus: the same on every platform. run() lives in
// process_posix.cpp / process_windows.cpp.
#include "platform/process.hpp"

#include "platform/stdio.hpp"
#include "process_output.hpp"

namespace platform {

std::string ExitStatus::debug() const {
  return "ExitStatus(ExitStatus(" + std::to_string(code) + "))";
}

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

namespace detail {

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
