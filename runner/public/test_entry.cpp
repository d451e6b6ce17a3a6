/*
 * Converts a statically declared test into the TestEntry that registered_tests collects and sorts,
 * and words the error for a test that returns a non-zero status code.
 */
#include <string>

#include "runner/declare.hpp"
#include "runner/test.hpp"

namespace runner {

std::string termination_error(int code) {
  return "the test returned a termination value with a non-zero status code (" + std::to_string(code) +
         ") which indicates a failure";
}

TestEntry to_entry(const StaticTest& test) {
  TestEntry entry;
  TestDescriptor& desc = entry.desc;
  desc.name = std::string(test.name);
  desc.ignore = test.ignore;
  // Left unset when there is no message, so that result_log_line can tell a missing message from
  // an empty one.
  if (test.has_ignore_message) desc.ignore_message = std::string(test.ignore_message);
  desc.source_path = test.file;
  desc.start_line = test.line;
  desc.start_col = test.column;
  desc.end_line = test.line;
  // The end is on the start line, past the name by its length in bytes: a four-byte name at column
  // 5 ends at 9. The name must already be set here.
  desc.end_col = test.column + desc.name.size();
  desc.expected_failure.kind = test.expected_failure;
  desc.expected_failure.message = std::string(test.expected_message);
  desc.category = test.category;
  entry.fn.kind = test.kind;
  entry.fn.static_test = test.test;
  entry.fn.static_bench = test.bench;
  return entry;
}

}  // namespace runner
