#pragma once
// Quoting an argument for a Windows command line so that the C runtime's parser (and
// CommandLineToArgvW) gives it back unchanged. Plain text logic, built on every platform so
// that it is tested everywhere.

#include <string>
#include <string_view>

namespace platform::detail {

// Appends `arg` to `line` quoted by the C runtime's rules: an argument without space, tab,
// line break or quote goes as it is (backslashes are literal there); otherwise it goes
// between quotes, where each quote is escaped and each run of backslashes that precedes a
// quote or the closing quote is doubled. An empty argument becomes "".
void append_windows_arg(std::string& line, std::string_view arg);

}  // namespace platform::detail
