#pragma once
// Running a built executable with its standard output unusable: closed, or a pipe whose
// reading end is already gone. Standard error is collected.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

enum class BrokenOutput { closed, no_reader };

struct BrokenRun {
  std::uint32_t status = 0;  // exit code; 0x100 + signal number for a child killed by a signal
  std::string stderr_bytes;
};

// nullopt where the platform has no such test (Windows).
std::optional<BrokenRun> run_with_broken_stdout(const std::string& program, const std::vector<std::string>& args,
                                                BrokenOutput how);

}  // namespace e2e
