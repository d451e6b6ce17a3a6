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

std::vector<TestEntry> select_tests(const RunOptions& options, const std::vector<TestEntry>& entries) {
  std::vector<TestEntry> selected;
  selected.reserve(entries.size());
  for (const TestEntry& entry : entries) {
    const std::string& name = entry.desc.name;
    if (!options.filters.empty() && !matches_any(name, options.filters, options.exact)) continue;
    if (!options.skip.empty() && matches_any(name, options.skip, options.exact)) continue;
    if (options.exclude_should_panic && entry.desc.expected_failure.kind != ExpectedFailure::Kind::none) continue;
    if (options.ignored_mode == IgnoredMode::only && !entry.desc.ignore) continue;
    selected.push_back(entry);
    if (options.ignored_mode != IgnoredMode::normal) selected.back().desc.ignore = false;
  }
  return selected;
}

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
