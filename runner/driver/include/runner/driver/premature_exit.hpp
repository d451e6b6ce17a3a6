#pragma once
// The premature-exit protocol of Bazel's test runner, which GoogleTest speaks too: when
// TEST_PREMATURE_EXIT_FILE names a file, the runner creates it as it starts and removes it only
// at an end of its own choosing (any exit status). A file left behind tells the caller that the
// process ended under the runner's feet (a test's _exit, a crash), whatever the exit status
// says.

#include <optional>
#include <string>

namespace runner::detail {

// Creates the file `path` names (none: nothing); a file that cannot be created gets a warning on standard error.
void create_premature_exit_file(const std::optional<std::string>& path) noexcept;
// Removes it again; nothing when there is none.
void remove_premature_exit_file() noexcept;

}  // namespace runner::detail
