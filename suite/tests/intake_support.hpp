#pragma once
// The checks of the intake cases. Each one is a macro so that a failure carries the position
// where the check stands in the case (a defaulted std::source_location parameter would point
// at the call's parenthesis instead); the work is done by the functions below.

#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "built_executable.hpp"
#include "platform/process.hpp"
#include "platform/result.hpp"
#include "runner/failure.hpp"

// The step's value; a step that gave an error ends the test with the unexpected-error text.
#define INTAKE_OK(...) ::intake::ok_or_fail((__VA_ARGS__), std::source_location::current())
// The run's output; a zarn that could not be started or waited for ends the test.
#define INTAKE_SPAWNED(...) ::intake::spawned_or_fail((__VA_ARGS__), std::source_location::current())
// The command for the located executable, or the end of the test.
#define INTAKE_LOCATED(...) ::intake::located_or_fail((__VA_ARGS__), std::source_location::current())
// Ends the test with `message` unless `condition` holds; the message is built only then.
#define INTAKE_CHECK(condition, message)                                  \
    do {                                                                  \
        if (!(condition)) ::runner::fail((message), std::source_location::current()); \
    } while (false)

namespace intake {

inline constexpr std::string_view kUnexpectedError =
    "a step gave an error value where a success value was required";

[[noreturn]] inline void fail_unexpected(const platform::IoError& error, std::source_location where) {
    ::runner::fail(std::string(kUnexpectedError) + ": " + error.debug(), where);
}

inline void ok_or_fail(const platform::IoStatus& status, std::source_location where) {
    if (status) fail_unexpected(*status, where);
}

template <class T>
T ok_or_fail(platform::Result<T>&& result, std::source_location where) {
    if (!result) fail_unexpected(result.error(), where);
    return std::move(result).value();
}

inline platform::Output spawned_or_fail(platform::Result<platform::Output>&& run, std::source_location where) {
    if (!run) ::runner::fail("spawn zarn: " + run.error().debug(), where);
    return std::move(run).value();
}

inline platform::Command located_or_fail(std::variant<platform::Command, VariableUnset, platform::IoError>&& found,
                                         std::source_location where) {
    if (auto* unset = std::get_if<intake::VariableUnset>(&found)) ::runner::fail(std::move(unset->message), where);
    if (auto* error = std::get_if<platform::IoError>(&found)) fail_unexpected(*error, where);
    return std::get<platform::Command>(std::move(found));
}

// Runs the command, which goes with the run: a case holds no command during its checks.
inline platform::Result<platform::Output> run_once(platform::Command command) {
    return command.run();
}

inline bool contains(std::string_view text, std::string_view marker) {
    return text.find(marker) != std::string_view::npos;
}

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
