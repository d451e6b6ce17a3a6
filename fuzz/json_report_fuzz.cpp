// The JSON event stream with any names, output, messages and paths: every line is one strict
// JSON object on one line, framed as the format says, and its text values decode back to the
// lossy conversion of the bytes they came from.
//
// Input fields: control bytes, name, captured output, message, source path. Control bytes:
// [0] the test's control (report_fuzz_support.hpp), [1] bit 0 show output, bit 1 shuffle
// seed, bit 2 benchmark kind word, bit 3 ignore flag; [2..9] a 64-bit number for times,
// counts and the seed.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"
#include "report_fuzz_support.hpp"
#include "runner/report/json.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Parses one line strictly: no comments, no trailing text, valid UTF-8 in every string.
Json parse_line(std::string_view line) {
  fuzz::check(line.size() >= 6 && line.substr(0, 2) == "{ " && line.substr(line.size() - 3) == " }\n",
              "line not framed by \"{ \" and \" }\\n\"", line);
  fuzz::check(line.find('\n') == line.size() - 1, "line feed inside a line", line);
  Json value = Json::parse(line, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  fuzz::check(!value.is_discarded() && value.is_object(), "line is not one JSON object", line);
  return value;
}

void check_text(const Json& object, const char* key, std::string_view bytes, std::string_view line) {
  fuzz::check(object.contains(key) && object[key].is_string(), "text member missing", line);
  fuzz::check(object[key].get<std::string>() == platform::lossy_utf8(bytes),
              "text member does not decode to the lossy text", line);
}

// The raw text of a number member, for the seconds rule.
std::string_view raw_member(std::string_view line, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\": ";
  const std::size_t at = line.find(quoted);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + quoted.size();
  const std::size_t end = line.find_first_of(", ", start);
  return line.substr(start, end - start);
}

std::vector<std::string_view> lines_of(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    fuzz::check(end != std::string_view::npos, "output ends without a line feed", bytes);
    lines.push_back(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto fields = fuzz::split_fields(in);
  const std::string_view control = fuzz::field(fields, 0);
  const std::uint8_t flags = fuzz::byte_at(control, 1);
  const std::uint64_t number = fuzz::le64(control, 2) & 0x7FFF'FFFF'FFFF'FFFFu;
  fuzz::FuzzedTest t = fuzz::make_test(fuzz::byte_at(control, 0), number, fuzz::field(fields, 1),
                                       fuzz::field(fields, 2), fuzz::field(fields, 3), fuzz::field(fields, 4));
  t.desc.ignore = (flags & 8) != 0;
  const bool show_output = (flags & 1) != 0;

  fuzz::StringTerminal out;
  runner::JsonReporter reporter(out);
  runner::RunTally tally;
  tally.show_output = show_output;
  tally.total = number % 7;
  tally.passed = number % 3;
  tally.failed = number % 5;
  tally.exec_time = runner::Duration(static_cast<std::int64_t>(number));
  std::optional<std::uint64_t> seed;
  if ((flags & 2) != 0) seed = number;
  runner::ListingCounts counts{number % 11, number % 13, number % 3};

  fuzz::check(!reporter.discovery_start(), "discovery start failed");
  fuzz::check(!reporter.test_discovered(t.desc, (flags & 4) != 0 ? "benchmark" : "test"), "discovered failed");
  fuzz::check(!reporter.discovery_finish(counts), "discovery finish failed");
  fuzz::check(!reporter.run_start(tally.total, seed), "run start failed");
  fuzz::check(!reporter.test_start(t.desc), "test start failed");
  fuzz::check(!reporter.timeout_warning(t.desc), "timeout failed");
  fuzz::check(!reporter.test_result(t.desc, t.outcome, t.exec_time, t.captured, tally), "result failed");
  auto finished = reporter.run_finish(tally);
  fuzz::check(finished.ok() && finished.value() == (tally.failed == 0), "run finish answers wrongly");

  const auto lines = lines_of(out.bytes);
  fuzz::check(lines.size() == 8, "not one line per event", out.bytes);
  fuzz::check(out.writes == 8, "not one write per line", out.bytes);
  std::vector<Json> parsed;
  for (const std::string_view line : lines) parsed.push_back(parse_line(line));

  // Discovered line.
  check_text(parsed[1], "name", t.desc.name, lines[1]);
  check_text(parsed[1], "ignore_message", t.desc.ignore_message.value_or(""), lines[1]);
  check_text(parsed[1], "source_path", t.desc.source_path, lines[1]);
  fuzz::check(parsed[1]["end_col"] == t.desc.end_col, "end_col changed", lines[1]);
  // Started and timeout lines.
  check_text(parsed[4], "name", t.desc.name, lines[4]);
  check_text(parsed[5], "name", t.desc.name, lines[5]);
  if (seed) fuzz::check(parsed[3]["shuffle_seed"] == *seed, "shuffle seed changed", lines[3]);

  // Result line.
  const Json& result = parsed[6];
  check_text(result, "name", t.desc.name, lines[6]);
  using Kind = runner::TestOutcome::Kind;
  if (t.outcome.kind != Kind::measured) {
    const bool with_stdout = !t.captured.empty() && (t.outcome.kind != Kind::ok || show_output);
    fuzz::check(result.contains("stdout") == with_stdout, "stdout member present by the wrong rule", lines[6]);
    if (with_stdout) check_text(result, "stdout", t.captured, lines[6]);
    if (t.outcome.kind == Kind::failed_with_message) check_text(result, "message", t.outcome.message, lines[6]);
    if (t.outcome.kind == Kind::ignored && t.desc.ignore_message)
      check_text(result, "message", *t.desc.ignore_message, lines[6]);
    fuzz::check(result.contains("exec_time") == t.exec_time.has_value(), "exec_time by the wrong rule", lines[6]);
    if (t.exec_time) fuzz::check_seconds_text(raw_member(lines[6], "exec_time"), *t.exec_time);
  }
  fuzz::check_seconds_text(raw_member(lines[7], "exec_time"), *tally.exec_time);
  return 0;
}
