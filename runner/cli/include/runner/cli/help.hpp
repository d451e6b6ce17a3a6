#pragma once
// The help text: usage line, one block per option, explanatory text.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/cli/option_table.hpp"

namespace runner {

inline constexpr std::size_t help_text_column = 24;  // option help starts in column 25
inline constexpr std::size_t help_line_width = 54;

// Splits `text` into lines and words and packs each line's words greedily into lines of at
// most `width` characters; a longer word stands alone; lines without words vanish.
std::vector<std::string> wrap_help(std::string_view text, std::size_t width = help_line_width);

// One option's block, without a final line break. `pad_short` gives options without a short
// name the room of one, so long names line up when the table has short names at all.
std::string option_block(const OptionSpec& option, bool pad_short);

// The full help text for the given rows, program name "..." when `args` is empty.
std::string render_help(const std::vector<std::string>& args, std::span<const OptionSpec> rows);

// The full help text of the runner's table.
std::string help_text(const std::vector<std::string>& args);

}  // namespace runner
