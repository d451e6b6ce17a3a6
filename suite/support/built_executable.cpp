#include "built_executable.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.hpp"
#include "platform/fs.hpp"

namespace intake {

namespace {

constexpr std::string_view kBinExePrefix = "INTAKE_BIN_EXE_";
// The runner variable of the one target this suite is built for, x86_64-pc-windows-msvc.
constexpr std::string_view kTargetRunner = "INTAKE_TARGET_X86_64_PC_WINDOWS_MSVC_RUNNER";

// The directory part of `path`; the root stays itself.
std::string_view parent_of(std::string_view path) {
  const std::size_t cut = path.find_last_of(platform::path_separators);
  if (cut == std::string_view::npos) return ".";
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

std::string_view last_component(std::string_view path) {
  const std::size_t cut = path.find_last_of(platform::path_separators);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Test executables built as dependencies sit one level down, in "deps"; the executables they
// test sit in its parent.
std::optional<std::string> candidate_beside_running_exe(const std::string& name) {
  platform::Result<std::string> exe = platform::current_exe_path();
  if (!exe) return std::nullopt;
  std::string_view dir = parent_of(exe.value());
  if (last_component(dir) == "deps") dir = parent_of(dir);
  std::string candidate = platform::join_path(dir, name + std::string(platform::executable_suffix));
  if (!platform::is_regular_file(candidate)) return std::nullopt;
  return candidate;
}

std::string unset_message(const std::string& name) {
  std::string message =
      std::string(kBinExePrefix) + name + " is unset, and no built `" + name + "` lies beside this test executable\n";
  std::vector<std::string> others = platform::env_names_with_prefix(kBinExePrefix);
  if (others.empty()) {
    message += "help: the build sets " + std::string(kBinExePrefix) +
               "<name> variables for integration tests only; run this as an integration test";
    return message;
  }
  message += "help: the build made these executables known: ";
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (i > 0) message += ", ";
    message += '"';
    message += std::string_view(others[i]).substr(kBinExePrefix.size());
    message += '"';
  }
  return message;
}

std::vector<std::string> space_separated_words(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    if (end != 0) words.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

}  // namespace

std::variant<platform::Command, VariableUnset, platform::IoError> locate_built_executable(const std::string& name) {
  std::string path;
  if (std::optional<platform::EnvValue> set = platform::env_get(std::string(kBinExePrefix) + name)) {
    path = std::move(set->text);
  } else if (std::optional<std::string> beside = candidate_beside_running_exe(name)) {
    path = std::move(*beside);
  } else {
    return VariableUnset{unset_message(name)};
  }

  if (!platform::is_regular_file(path)) {
    return platform::IoError::custom(platform::ErrorKind::not_found, "no built executable at " + path);
  }
  // The file checked above is the one to run: a bare name would be looked up in PATH when
  // spawned, and an installed program of that name tested instead of the built one.
  if (path.find_first_of(platform::path_separators) == std::string::npos) path = platform::join_path(".", path);

  // A runner (an emulator, say) starts the executable: its words, then the path.
  std::vector<std::string> runner;
  if (std::optional<platform::EnvValue> set = platform::env_get(kTargetRunner))
    runner = space_separated_words(set->text);
  if (runner.empty()) return platform::Command(std::move(path));
  platform::Command command(runner.front());
  runner.erase(runner.begin());
  runner.push_back(std::move(path));
  command.args(std::move(runner));
  return command;
}

}  // namespace intake
