#pragma once
// Locating an executable of the same build by name, and making the command that runs it.
//  1. INTAKE_BIN_EXE_<name>, when set, is the path;
//  2. else <dir of the running executable, or its parent when that dir is "deps">/<name> plus
//     the platform's executable suffix, when that file exists;
//  3. else the variable is unset: a two-line message says so and what to do;
//  4. a path that names no existing file is a not-found error carrying the path.
// INTAKE_TARGET_<TRIPLE>_RUNNER, when set, prefixes the command (its words, then the path).

#include <string>
#include <variant>

#include "platform/process.hpp"

namespace platform {

struct VariableUnset {
  std::string message;
};

// The command for the located executable, the message of step 3, or the error of step 4.
std::variant<Command, VariableUnset, IoError> locate_built_executable(const std::string& name);

}  // namespace platform
