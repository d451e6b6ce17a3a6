// The history's text: what a record's line looks like, names of any bytes read back as
// written, and what is not a history of this version.

#include "runner/history/history_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace runner {
namespace {

using namespace std::chrono_literals;

// A history, shown one record a line, so a failed comparison shows what differs.
std::string shown(const std::optional<HistoryRecords>& records) {
  if (!records) return "not a history";
  std::string out;
  for (const auto& [name, record] : *records) {
    out += "[" + name + "] " + (record.failed ? "failed " : "passed ") + std::to_string(record.duration.count()) + "\n";
  }
  return out;
}

// Names that need no escape stay as they are; a backslash, each control byte and DEL are
// escaped; other bytes, valid UTF-8 or not, pass as they are.
TEST(HistoryText, NamesOfAnyBytesReadBackAsWritten) {
  struct Case {
    std::string name;
    std::string line;
  };
  const Case cases[] = {
      {"plain_name", "passed 1523 plain_name\n"},
      {"two words ", "passed 1523 two words \n"},
      {"back\\slash", "passed 1523 back\\\\slash\n"},
      {"tab\tcr\rdel\x7f", "passed 1523 tab\\x09cr\\x0ddel\\x7f\n"},
      {std::string("nul\0end", 7), "passed 1523 nul\\x00end\n"},
      {"unicode_名前_ü \xff\xfe", "passed 1523 unicode_名前_ü \xff\xfe\n"},
      {"\\x41", "passed 1523 \\\\x41\n"},
      {"", "passed 1523 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TestRecord record{false, 1523us + 999ns};
    EXPECT_EQ(history_line(c.name, record), c.line);
    const HistoryRecords expected{{c.name, TestRecord{false, 1523us}}};
    EXPECT_EQ(shown(read_history_text(std::string(history_header) + c.line)), shown(expected));
  }
}

// The whole file: the header, then the records in byte order of their names.
TEST(HistoryText, WholeTextInNameOrder) {
  const HistoryRecords records{{"b_second", {true, 2s}}, {"a_first", {false, 0ns}}, {"B_upper", {false, 7ms}}};
  EXPECT_EQ(history_text(records),
            "intake-test-history 1\npassed 7000 B_upper\npassed 0 a_first\nfailed 2000000 b_second\n");
  EXPECT_EQ(shown(read_history_text(history_text(records))),
            "[B_upper] passed 7000000\n[a_first] passed 0\n[b_second] failed 2000000000\n");
}

// Later lines about one name hold (what a run appends as its tests finish); a last line
// without its line feed was being written when a run was killed; CR LF line ends read as LF.
TEST(HistoryText, LaterLinesHoldAndATornLastLineIsLeftOut) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"later line holds", "intake-test-history 1\nfailed 5 a\npassed 1 b\npassed 9 a\n",
       "[a] passed 9000\n[b] passed 1000\n"},
      {"torn last line", "intake-test-history 1\npassed 1 a\nfailed 2 b", "[a] passed 1000\n"},
      {"torn junk", "intake-test-history 1\npassed 1 a\n\x01\x02", "[a] passed 1000\n"},
      {"CR LF", "intake-test-history 1\r\npassed 1 a\r\nfailed 2 b\\x0d\r\n", "[a] passed 1000\n[b\r] failed 2000\n"},
      {"header alone", "intake-test-history 1\n", ""},
      {"huge duration", "intake-test-history 1\npassed 18446744073709551615 a\n",
       "[a] passed " + std::to_string(Duration::max().count()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(read_history_text(c.text)), c.expected);
  }
}

// Anything else is not a history of this version: read as none at all.
TEST(HistoryText, WhatIsNotAHistory) {
  const char* const texts[] = {
      "",
      "intake-test-history 1",
      "intake-test-history 2\npassed 1 a\n",
      "intake-test-history 1 \npassed 1 a\n",
      "# intake-test-history 1\n",
      "passed 1 a\n",
      "intake-test-history 1\npassed 1 a\n\n",
      "intake-test-history 1\nok 1 a\n",
      "intake-test-history 1\nPASSED 1 a\n",
      "intake-test-history 1\npassed a\n",
      "intake-test-history 1\npassed -1 a\n",
      "intake-test-history 1\npassed +1 a\n",
      "intake-test-history 1\npassed 1.5 a\n",
      "intake-test-history 1\npassed  1 a\n",
      "intake-test-history 1\npassed 184467440737095516150 a\n",
      "intake-test-history 1\npassed 1 tab\there\n",
      "intake-test-history 1\npassed 1 bad\\escape\n",
      "intake-test-history 1\npassed 1 short\\x4\n",
      "intake-test-history 1\npassed 1 not_hex\\xg0\n",
      "intake-test-history 1\npassed 1 cut\\\n",
      "\x7f"
      "ELF\x02\x01\x01\x00\x00\x00\n\x00\x00\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(shown(read_history_text(text)), "not a history");
  }
  // Text with a NUL inside, which a C string would cut.
  EXPECT_EQ(shown(read_history_text(std::string("intake-test-history 1\npassed 1 a\0b\n", 35))), "not a history");
}

}  // namespace
}  // namespace runner
