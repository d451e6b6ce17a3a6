/*
 * Reads the whole file on each call, searches it as bytes and turns the offset found into a line
 * and a column by looking at the text before it.
 */
#include "source_position.hpp"

#include <algorithm>

#include "platform/fs.hpp"

namespace test_support {

std::optional<SourcePosition> find_in_source(const std::string& path, std::string_view after, std::string_view text) {
  const auto source = platform::read_file(path);
  if (!source) return std::nullopt;
  const std::string_view all = source.value();
  const std::size_t start = all.find(after);
  if (start == std::string_view::npos) return std::nullopt;
  // Starts behind the whole of `after`, so a `text` that overlaps it does not count.
  const std::size_t at = all.find(text, start + after.size());
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view before = all.substr(0, at);
  const std::size_t last_line_feed = before.rfind('\n');
  const std::size_t line_start = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
  return SourcePosition{static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n')) + 1,
                        at - line_start + 1};
}

std::string line_column(const std::string& path, std::string_view after, std::string_view text) {
  const auto found = find_in_source(path, after, text);
  if (!found) return "(no `" + std::string(text) + "` after `" + std::string(after) + "` in " + path + ")";
  return std::to_string(found->line) + ":" + std::to_string(found->column);
}

}  // namespace test_support
