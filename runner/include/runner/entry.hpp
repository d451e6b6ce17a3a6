#pragma once
// The runner's entry points for a suite.

#include <cstddef>
#include <string>
#include <vector>

#include "runner/test.hpp"

namespace runner {

// Settings only a caller of the main routine can give (the static-table entry gives none).
struct PresetSettings {
  bool show_output = false;
  bool abort_on_failure = false;
};

// The static-table entry: reads the process arguments (a non-text argument stops the process
// with a failure report and status 101), copies the table (refusing any callable that is not
// a static test or static benchmark function) and calls the main routine. Returns the exit
// status 0; every other end is the process exit with 101.
int test_main_static(int argc, char** argv, const TestEntry* const* table, std::size_t count);

// The main routine: parse, then list or run. Returns normally only for exit status 0.
void test_main(const std::vector<std::string>& args, std::vector<TestEntry> entries, const PresetSettings* preset);

}  // namespace runner
