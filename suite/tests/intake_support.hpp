#pragma once
// The checks of the intake cases: the runner's INTAKE_CHECK, and three that unwrap a step's
// result with the suite's own messages. Each is a macro so that a failure carries the position
// where the check stands in the case (a defaulted position parameter would point at the call's
// parenthesis instead); the work is done by the functions below.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "built_executable.hpp"
#include "platform/process.hpp"
#include "platform/result.hpp"
#include "runner/check.hpp"
#include "runner/failure.hpp"
#include "runner/position.hpp"

// The step's value; a step that gave an error ends the test with the unexpected-error text.
#define INTAKE_OK(...) ::intake::ok_or_fail((__VA_ARGS__), ::runner::SourcePosition::current())
// The run's output; a zarn that could not be started or waited for ends the test.
#define INTAKE_SPAWNED(...) ::intake::spawned_or_fail((__VA_ARGS__), ::runner::SourcePosition::current())
// The command for the located executable, or the end of the test.
#define INTAKE_LOCATED(...) ::intake::located_or_fail((__VA_ARGS__), ::runner::SourcePosition::current())

namespace intake {

inline constexpr std::string_view kUnexpectedError = "a step gave an error value where a success value was required";

[[noreturn]] inline void fail_unexpected(const platform::IoError& error, ::runner::SourcePosition where) {
  ::runner::fail(std::string(kUnexpectedError) + ": " + error.debug(), where);
}

inline void ok_or_fail(const platform::IoStatus& status, ::runner::SourcePosition where) {
  if (status) fail_unexpected(*status, where);
}

template <class T>
T ok_or_fail(platform::Result<T>&& result, ::runner::SourcePosition where) {
  if (!result) fail_unexpected(result.error(), where);
  return std::move(result).value();
}

inline platform::Output spawned_or_fail(platform::Result<platform::Output>&& run, ::runner::SourcePosition where) {
  if (!run) ::runner::fail("spawn zarn: " + run.error().debug(), where);
  return std::move(run).value();
}

inline platform::Command located_or_fail(std::variant<platform::Command, VariableUnset, platform::IoError>&& found,
                                         ::runner::SourcePosition where) {
  if (auto* unset = std::get_if<intake::VariableUnset>(&found)) ::runner::fail(std::move(unset->message), where);
  if (auto* error = std::get_if<platform::IoError>(&found)) fail_unexpected(*error, where);
  return std::get<platform::Command>(std::move(found));
}

// Runs the command, which goes with the run: a case holds no command during its checks.
inline platform::Result<platform::Output> run_once(platform::Command command) { return command.run(); }

// A failure message made in one allocation: a message that holds a child's whole output is
// then built without a second, doubling copy of it.
template <class... Pieces>
std::string concat(const Pieces&... pieces) {
  const std::string_view views[] = {std::string_view(pieces)...};
  std::size_t size = 0;
  for (const std::string_view view : views) size += view.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view view : views) text.append(view);
  return text;
}

}  // namespace intake
