// Prints what locating "zarn" gives when run from wherever this executable was copied: the
// command's program and arguments, the unset message, or the error. The locate tests copy it
// into folders of their own making to see the rule about the running executable's folder.

#include <string>
#include <variant>

#include "built_executable.hpp"
#include "platform/stdio.hpp"

int main() {
  std::string out;
  auto found = intake::locate_built_executable("zarn");
  if (auto* command = std::get_if<platform::Command>(&found)) {
    out = "program " + command->program() + "\n";
    for (const auto& arg : command->arguments()) out += "arg " + arg + "\n";
  } else if (auto* unset = std::get_if<intake::VariableUnset>(&found)) {
    out = "unset " + unset->message + "\n";
  } else {
    out = "error " + std::get<platform::IoError>(found).debug() + "\n";
  }
  return platform::write_all(platform::StdStream::out, out) ? 1 : 0;
}
