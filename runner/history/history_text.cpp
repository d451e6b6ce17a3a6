/*
 * Converts history records to text and back. Writing escapes names so that a record fills exactly
 * one line; reading splits at line feeds, takes verdict, duration and name apart and undoes the
 * escapes. Reading is all or nothing: one malformed complete line refuses the whole text, so
 * whatever the writing half emits must stay within what the reading half accepts.
 */
#include "runner/history/history_text.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace runner {

namespace {

constexpr std::string_view passed_word = "passed";
constexpr std::string_view failed_word = "failed";
constexpr char hex_digits[] = "0123456789abcdef";

// The byte must be unsigned: as a signed char, bytes from 0x80 up would be negative, fall below
// 0x20 and be escaped, where now UTF-8 names pass unchanged.
bool needs_escape(unsigned char byte) noexcept { return byte < 0x20 || byte == 0x7f || byte == '\\'; }

void append_escaped(std::string& out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (needs_escape(byte)) {
      out += "\\x";
      // High half first: byte 0x1b gives 1 and 11, written as \x1b.
      out += hex_digits[byte >> 4];
      out += hex_digits[byte & 15];
    } else {
      out += c;
    }
  }
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A raw control byte cannot be in a name we wrote: it is junk, not a name.
std::optional<std::string> unescape(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\\') {
      if (needs_escape(byte)) return std::nullopt;
      name += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      name += '\\';
      ++i;
      continue;
    }
    // A hex escape needs three characters after its backslash. In an 8-byte text ending in one, i
    // is 4 and i + 3 is 7, the last valid index.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const int high = hex_value(text[i + 2]);
    const int low = hex_value(text[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return name;
}

std::optional<Duration> read_micros(std::string_view digits) {
  // The largest 64-bit unsigned value has 20 digits. A longer string is refused even if it is only
  // leading zeros, and so is a 20-digit one too big for 64 bits.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  std::uint64_t micros = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), micros);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto max_micros = static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max() / 1000);
  // Converting to Duration multiplies by 1000, which would overflow above this limit, so a huge
  // but readable number becomes the longest duration instead.
  if (micros > max_micros) return Duration::max();
  return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(micros));
}

// "VERDICT MICROS NAME", the line end taken off.
bool read_line(std::string_view line, HistoryRecords& records) {
  const std::size_t first_space = line.find(' ');
  if (first_space == std::string_view::npos) return false;
  const std::string_view verdict = line.substr(0, first_space);
  TestRecord record;
  if (verdict == failed_word) {
    record.failed = true;
  } else if (verdict != passed_word) {
    return false;
  }
  const std::size_t second_space = line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return false;
  const std::optional<Duration> duration = read_micros(line.substr(first_space + 1, second_space - first_space - 1));
  if (!duration) return false;
  record.duration = *duration;
  // Everything after the second space is the name, so names may hold spaces. In "failed 80211 a b"
  // the spaces found are at 6 and 12, the digits are the 5 characters from 7, and the name is "a
  // b".
  std::optional<std::string> name = unescape(line.substr(second_space + 1));
  if (!name) return false;
  records.insert_or_assign(std::move(*name), record);
  return true;
}

}  // namespace

std::string history_line(std::string_view name, const TestRecord& record) {
  std::string line(record.failed ? failed_word : passed_word);
  line += ' ';
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(record.duration).count();
  // A negative duration is written as 0, because the reader accepts digits only and a minus sign
  // would cost the whole history.
  line += std::to_string(micros < 0 ? 0 : micros);
  line += ' ';
  append_escaped(line, name);
  line += '\n';
  return line;
}

std::string history_text(const HistoryRecords& records) {
  std::string text(history_header);
  for (const auto& [name, record] : records) text += history_line(name, record);
  return text;
}

std::optional<HistoryRecords> read_history_text(std::string_view text) {
  HistoryRecords records;
  bool header_seen = false;
  std::size_t at = 0;
  // `at` is the start of the first unread line; text after the last line feed never enters the
  // loop.
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', at)) {
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!header_seen) {
      if (line != history_header.substr(0, history_header.size() - 1)) return std::nullopt;
      header_seen = true;
    } else if (!read_line(line, records)) {
      return std::nullopt;
    }
  }
  // Empty text, or a header without its line feed, is refused; a complete header alone is a valid
  // history with no records.
  if (!header_seen) return std::nullopt;
  return records;
}

}  // namespace runner
