#pragma once
// Positions of checks and tests in a source file, found in the file itself when the test runs,
// so that an expected report follows the source when its lines move, instead of keeping a
// copy of the numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

struct SourcePosition {
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // from 1, in bytes
};

// Where `text` first stands after the first occurrence of `after` (empty: from the start) in
// the file at `path`; nullopt when the file cannot be read or either text is not there.
std::optional<SourcePosition> find_in_source(const std::string& path, std::string_view after, std::string_view text);

// The same as "LINE:COLUMN"; when nothing is found, a sentence saying what is missing, which no
// report holds, so the comparison that uses it fails and shows why.
std::string line_column(const std::string& path, std::string_view after, std::string_view text);

}  // namespace test_support
