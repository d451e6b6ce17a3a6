#pragma once
// The process arguments as UTF-8 texts, program path first. On Windows they come from the
// wide command line (GetCommandLineW), whatever argv holds.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ArgumentError {
  std::size_t index;  // position of the offending argument
  std::string lossy;  // the argument converted lossily, for the message
};

// Either every argument as valid text, or the first argument that is not.
struct ProcessArguments {
  std::vector<std::string> args;
  std::optional<ArgumentError> error;
};

ProcessArguments process_arguments(int argc, char** argv);

}  // namespace platform
