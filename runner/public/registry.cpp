// The process's list of registered tests (runner/registry.hpp).

#include "runner/registry.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include "runner/declare.hpp"
#include "runner/driver/process_end.hpp"

namespace runner {

namespace detail {

namespace {

// Constant-initialised, so it is null before the first declaring file's constructors run,
// whichever file the linker puts first.
constinit const Registered* first = nullptr;

std::string position_of(const TestDescriptor& desc) {
  return desc.source_path + ":" + std::to_string(desc.start_line) + ":" + std::to_string(desc.start_col);
}

}  // namespace

Registered::Registered(const StaticTest& test) noexcept : test_(&test), next_(first) { first = this; }

Registered::Registered(MakeTests maker) noexcept : make_(maker), next_(first) { first = this; }

}  // namespace detail

std::vector<TestEntry> registered_tests() {
  std::vector<TestEntry> entries;
  for (const detail::Registered* node = detail::first; node != nullptr; node = node->next()) {
    if (node->test() != nullptr) {
      entries.push_back(to_entry(*node->test()));
    } else {
      std::vector<TestEntry> made = node->make()();
      for (TestEntry& entry : made) entries.push_back(std::move(entry));
    }
  }
  // By name, then by position, so that a name declared twice reads the same in every build.
  const auto key = [](const TestEntry& entry) {
    const TestDescriptor& d = entry.desc;
    return std::tie(d.name, d.source_path, d.start_line, d.start_col);
  };
  std::sort(entries.begin(), entries.end(), [&](const TestEntry& a, const TestEntry& b) { return key(a) < key(b); });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const TestDescriptor& earlier = entries[i - 1].desc;
    const TestDescriptor& later = entries[i].desc;
    if (earlier.name == later.name) {
      detail::end_with_fatal_failure("the test `" + later.name + "` is declared twice, at " +
                                         detail::position_of(earlier) + " and at " + detail::position_of(later) +
                                         "; every test needs a name of its own",
                                     SourcePosition::current());
    }
  }
  return entries;
}

}  // namespace runner
