#pragma once
// Choosing the tests of a run or listing, in table order.

#include <cstddef>
#include <vector>

#include "runner/cli/options.hpp"
#include "runner/test.hpp"

namespace runner {

// Filters, skip filters, the expected-failure exclusion and the ignored mode, in this order.
// Keeps the chosen entries of the list it is given, in place: a run hands over the suite's own
// list, so nothing is copied.
std::vector<TestEntry> select_tests(const RunOptions& options, std::vector<TestEntry> entries);

// The width that right-filled names are filled to: the name length of the entry with the
// greatest padded length (a benchmark's name length, 0 for a plain test), the last of equal
// candidates winning; 0 for an empty table.
std::size_t name_column(const std::vector<TestEntry>& entries) noexcept;

}  // namespace runner
