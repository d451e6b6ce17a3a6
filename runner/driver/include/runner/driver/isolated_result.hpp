#pragma once
// The private record between a parent and the child it started for one test: the request
// (where the result goes, whether the run's back-trace note was already given) travels in a
// variable; the result in a small file:
//
//   {outcome kind}\n{execution time in ns, or -}\n{1 when the child wrote the note, else 0}\n{message}
//
// The parent reads it once the child has ended; a child stopped by its time limit has no result,
// whatever it left.

#include <optional>
#include <string>
#include <string_view>

#include "runner/model/outcome.hpp"

namespace runner::detail {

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
