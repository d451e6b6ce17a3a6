#pragma once
// The text of a history of runs: a version line, then a line a test,
//
//   intake-test-history 1
//   passed 1523 message_file_body_accepted
//   failed 80211 stdin_body_accepted
//
// with the verdict of the test's last run, how long that run took in microseconds, and the
// test's name, in which a backslash, each control byte and DEL are written as escapes (\\ and
// \xHH): a name of any bytes stays on its line, and a tool that trims a line's end or turns
// line feeds into CR LF takes nothing of it. Of two lines about one name the later one holds,
// so a run can append a line as each test finishes and still leave a file that reads back.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runner/model/time.hpp"

namespace runner {

struct TestRecord {
  bool failed = false;
  Duration duration{};

  bool operator==(const TestRecord&) const = default;
};

using HistoryRecords = std::map<std::string, TestRecord, std::less<>>;

inline constexpr std::string_view history_header = "intake-test-history 1\n";

// One record's line, its line feed included. The duration is cut to whole microseconds.
std::string history_line(std::string_view name, const TestRecord& record);

// The header and a line a record, in byte order of the names.
std::string history_text(const HistoryRecords& records);

// The records of `text`; nothing when it is not a history of this version (another first
// line, a line that is not a record). A last line without its line feed is the one a killed
// run was appending: it is left out. A CR before a line feed is taken as part of the line end.
std::optional<HistoryRecords> read_history_text(std::string_view text);

}  // namespace runner
