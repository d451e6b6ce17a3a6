#pragma once
// The private record between a parent and the child it started for one test: the test's name
// and the request (where the result goes, whether the run's back-trace note was already given)
// travel in variables; the result in a small file:
//
//   {outcome kind}\n{execution time in ns, or -}\n{1 when the child wrote the note, else 0}\n
//   {length of the message}\n{message}
//
// The parent reads it once the child has ended. A child stopped before its test finished has
// no result; one stopped while it wrote it has none that is whole.

#include <optional>
#include <string>
#include <string_view>

#include "runner/model/outcome.hpp"

namespace runner::detail {

// The name as hexadecimal digits: a variable holds only text on Windows, and a test's name may
// be any bytes.
std::string encode_test_name(std::string_view name);
std::optional<std::string> decode_test_name(std::string_view value);

struct ResultRequest {
  std::string path;
  bool backtrace_note_due = true;
};

std::string encode_result_request(std::string_view path, bool backtrace_note_due);
std::optional<ResultRequest> decode_result_request(std::string_view value);

struct IsolatedResult {
  TestOutcome::Kind kind = TestOutcome::Kind::failed;
  std::optional<Duration> exec_time;
  bool backtrace_note_written = false;
  std::string message;
};

std::string encode_result(const IsolatedResult& result);
std::optional<IsolatedResult> decode_result(std::string_view text);

// Writes the result for the parent; false when it could not be written.
bool put_result(const std::string& path, const IsolatedResult& result);
// Reads and removes the child's result; none when there is none or it is not whole.
std::optional<IsolatedResult> take_result(const std::string& path);

}  // namespace runner::detail
