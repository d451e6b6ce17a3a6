#pragma once
// Locating an executable of the same build by name, and making the command that runs it; the
// facts of the system (its executable suffix, its separators) come from the platform layer.
//  1. INTAKE_BIN_EXE_<name>, when set, is the path;
//  2. else <dir of the running executable, or its parent when that dir is "deps">/<name> plus
//     the platform's executable suffix, when that file exists;
//  3. else the variable is unset: a two-line message says so and, on its second line, either
//     names the other INTAKE_BIN_EXE_ executables ("a", "b") or says that only integration
//     tests get these variables;
//  4. a path that names no existing file is a not-found error carrying the path;
//  5. a path without a separator is relative to the current directory, and the command names
//     it so (./zarn): only the target runner's word is looked up in PATH.
// INTAKE_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER, when it holds a word, prefixes the command: its
// first space-separated word is the program, its further words and then the path the arguments.

#include <string>
#include <variant>

#include "platform/process.hpp"

namespace intake {

struct VariableUnset {
  std::string message;
};

// The command for the located executable, the message of step 3, or the error of step 4.
std::variant<platform::Command, VariableUnset, platform::IoError> locate_built_executable(const std::string& name);

}  // namespace intake
