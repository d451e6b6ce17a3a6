#include "runner/driver/isolated_result.hpp"

#include <charconv>

#include "platform/fs.hpp"

namespace runner::detail {

namespace {

// The next line of `text`, without its line feed; none when no line feed is left.
std::optional<std::string_view> next_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

template <class Number>
std::optional<Number> number_of(std::string_view digits, int base = 10) {
  Number value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string encode_test_name(std::string_view name) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string value;
  value.reserve(2 * name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    value += digits[byte >> 4];
    value += digits[byte & 0xF];
  }
  return value;
}

std::optional<std::string> decode_test_name(std::string_view value) {
  if (value.size() % 2 != 0) return std::nullopt;
  std::string name;
  name.reserve(value.size() / 2);
  for (std::size_t at = 0; at < value.size(); at += 2) {
    const auto byte = number_of<unsigned char>(value.substr(at, 2), 16);
    if (!byte) return std::nullopt;
    name += static_cast<char>(*byte);
  }
  return name;
}

std::string encode_result_request(std::string_view path, bool backtrace_note_due) {
  std::string value(backtrace_note_due ? "1" : "0");
  value += path;
  return value;
}

std::optional<ResultRequest> decode_result_request(std::string_view value) {
  // `1/tmp/r` gives the path `/tmp/r` with the note due; `1` alone is refused, so a decoded path
  // is never empty.
  if (value.size() < 2 || (value[0] != '0' && value[0] != '1')) return std::nullopt;
  return ResultRequest{std::string(value.substr(1)), value[0] == '1'};
}

std::string encode_result(const IsolatedResult& result) {
  std::string text = std::to_string(static_cast<int>(result.kind));
  text += '\n';
  text += result.exec_time ? std::to_string(result.exec_time->count()) : "-";
  text += '\n';
  text += result.backtrace_note_written ? '1' : '0';
  text += '\n';
  text += std::to_string(result.message.size());
  text += '\n';
  text += result.message;
  return text;
}

std::optional<IsolatedResult> decode_result(std::string_view text) {
  IsolatedResult result;
  const auto kind_line = next_line(text);
  const auto time_line = next_line(text);
  const auto note_line = next_line(text);
  const auto length_line = next_line(text);
  if (!kind_line || !time_line || !note_line || !length_line) return std::nullopt;
  if (number_of<std::size_t>(*length_line) != text.size()) return std::nullopt;
  const auto kind = number_of<int>(*kind_line);
  if (!kind || *kind < 0 || *kind > static_cast<int>(TestOutcome::Kind::timed_out)) return std::nullopt;
  result.kind = static_cast<TestOutcome::Kind>(*kind);
  if (*time_line != "-") {
    const auto nanos = number_of<Duration::rep>(*time_line);
    if (!nanos) return std::nullopt;
    result.exec_time = Duration(*nanos);
  }
  if (*note_line != "0" && *note_line != "1") return std::nullopt;
  result.backtrace_note_written = *note_line == "1";
  result.message = std::string(text);
  return result;
}

bool put_result(const std::string& path, const IsolatedResult& result) {
  return !platform::write_file(path, encode_result(result)).has_value();
}

std::optional<IsolatedResult> take_result(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  // Removed even if decoding then fails, so a retry with the same path does not read this
  // attempt's result.
  static_cast<void>(platform::remove_file(path));
  return decode_result(text.value());
}

}  // namespace runner::detail
