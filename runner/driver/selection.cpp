/*
 * Narrows the collected tests to those the run options ask for and derives a column width from
 * their names. select_tests applies one predicate built from the options, and the survivors keep
 * their relative order.
 */
#include "runner/driver/selection.hpp"

#include <algorithm>
#include <string_view>

namespace runner {

namespace {

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
  return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
  });
}

}  // namespace

std::vector<TestEntry> select_tests(const RunOptions& options, std::vector<TestEntry> entries) {
  const auto left_out = [&](const TestEntry& entry) {
    const std::string& name = entry.desc.name;
    // The emptiness check matters: matches_any over no filters is false, which would drop every
    // test.
    if (!options.filters.empty() && !matches_any(name, options.filters, options.exact)) return true;
    if (!options.skip.empty() && matches_any(name, options.skip, options.exact)) return true;
    if (options.exclude_should_panic && entry.desc.expected_failure.kind != ExpectedFailure::Kind::none) return true;
    return options.ignored_mode == IgnoredMode::only && !entry.desc.ignore;
  };
  entries.erase(std::remove_if(entries.begin(), entries.end(), left_out), entries.end());
  if (options.ignored_mode != IgnoredMode::normal) {
    for (TestEntry& entry : entries) entry.desc.ignore = false;
  }
  return entries;
}

// Plain tests count as width 0, so a benchmark name of 9 characters beats a plain name of 20 and
// gives 9. Ties go to the later entry; no entries gives 0.
std::size_t name_column(const std::vector<TestEntry>& entries) noexcept {
  const TestEntry* widest = nullptr;
  std::size_t widest_padded = 0;
  for (const TestEntry& entry : entries) {
    const std::size_t padded = entry.fn.is_benchmark() ? entry.desc.name.size() : 0;
    if (widest == nullptr || padded >= widest_padded) {
      widest = &entry;
      widest_padded = padded;
    }
  }
  return widest == nullptr ? 0 : widest->desc.name.size();
}

}  // namespace runner
