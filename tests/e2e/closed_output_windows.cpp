#include "closed_output.hpp"

namespace e2e {

// The broken-pipe path is a POSIX concern (SIGPIPE); Windows reports the write error directly.
std::optional<BrokenRun> run_with_broken_stdout(const std::string&, const std::vector<std::string>&, BrokenOutput) {
  return std::nullopt;
}

}  // namespace e2e
