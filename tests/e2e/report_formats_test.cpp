// The report formats end to end: the built intake suite run as a child process in every format
// and run shape, its output compared byte for byte once times and thread ids are normalised,
// JSON lines read back by jq and JUnit documents by xmllint.

#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"

namespace {

const std::string kSuite = E2E_SUITE;
const std::string kFakeZarn = E2E_FAKE_ZARN;

struct Run {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

platform::Output run_suite(const Run& run) {
  platform::Command cmd(kSuite);
  cmd.args(run.args);
  // A clean, deterministic setting: unstable options allowed, no colour decision from the
  // caller's terminal (standard output is a pipe here).
  cmd.env("INTAKE_UNSTABLE_OPTIONS", "1");
  for (const auto& [name, value] : run.env) cmd.env(name, value);
  auto result = cmd.run();
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().debug());
  if (!result) return {};
  return std::move(result).value();
}

// Times and thread ids are the only fields that vary between runs. A time of exactly 0 is what
// an untimed test shows, so it stays.
std::string normalise(std::string text) {
  static const std::vector<std::pair<std::regex, std::string>> rules = {
      {std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"), "finished in N.NNs"},
      {std::regex(R"( <[0-9]+\.[0-9]{3}s>)"), " <N.NNNs>"},
      {std::regex(R"("exec_time": (?!0[ ,])(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)"), "\"exec_time\": T"},
      {std::regex(R"(time="(?!0")(0|[1-9][0-9]*)(\.[0-9]*[1-9])?")"), "time=\"T\""},
      {std::regex(R"(' \([0-9]+\) panicked)"), "' (ID) panicked"},
  };
  for (const auto& [pattern, replacement] : rules) text = std::regex_replace(text, pattern, replacement);
  return text;
}

std::optional<std::string> find_tool(std::initializer_list<const char*> candidates) {
  for (const char* path : candidates) {
    if (platform::is_regular_file(path)) return std::string(path);
  }
  return std::nullopt;
}

platform::Output tool(const std::string& program, std::vector<std::string> args, std::string input) {
  auto result = platform::Command(program).args(std::move(args)).stdin_bytes(std::move(input)).run();
  if (!result) return platform::Output{platform::ExitStatus{999}, {}, result.error().debug()};
  return std::move(result).value();
}

// Every line parses as JSON; answers the count of lines.
void expect_json_lines(const std::string& stream) {
  auto jq = find_tool({"/usr/bin/jq", "/usr/local/bin/jq"});
  if (!jq) return;
  const platform::Output out = tool(*jq, {"-c", "."}, stream);
  EXPECT_EQ(out.status.code, 0u) << out.stderr_bytes << stream;
  EXPECT_EQ(std::count(out.stdout_bytes.begin(), out.stdout_bytes.end(), '\n'),
            std::count(stream.begin(), stream.end(), '\n'));
}

void expect_valid_junit(const std::string& document) {
  auto xmllint = find_tool({"/usr/bin/xmllint", "/usr/local/bin/xmllint"});
  if (!xmllint) return;
  const platform::Output valid = tool(*xmllint, {"--noout", "--schema", E2E_JUNIT_SCHEMA, "-"}, document);
  EXPECT_EQ(valid.status.code, 0u) << valid.stderr_bytes << document;
  const platform::Output counted = tool(
      *xmllint, {"--xpath", "string(count(//testcase) + //testsuite/@skipped = //testsuite/@tests)", "-"}, document);
  EXPECT_EQ(counted.stdout_bytes, "true\n");
}

const std::vector<std::string> kOneThread = {"--test-threads", "1"};

std::vector<std::string> with(std::vector<std::string> base, std::initializer_list<std::string> more) {
  base.insert(base.end(), more);
  return base;
}

struct Expected {
  const char* label;
  Run run;
  std::uint32_t status;
  std::string stdout_text;  // normalised
};

void check(const Expected& e) {
  SCOPED_TRACE(e.label);
  const platform::Output out = run_suite(e.run);
  EXPECT_EQ(out.status.code, e.status) << out.stderr_bytes;
  EXPECT_EQ(normalise(out.stdout_bytes), e.stdout_text);
  const auto& args = e.run.args;
  if (std::find(args.begin(), args.end(), "json") != args.end()) expect_json_lines(out.stdout_bytes);
  if (std::find(args.begin(), args.end(), "junit") != args.end() &&
      std::find(args.begin(), args.end(), "--list") == args.end()) {
    expect_valid_junit(out.stdout_bytes);
  }
}

const std::vector<std::string> kJson = {"-Z", "unstable-options", "--format", "json"};
const std::vector<std::string> kJunit = {"-Z", "unstable-options", "--format", "junit"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReportFormats, PassingRunInEveryFormat) {
  const std::string summary =
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\n";
  check({"pretty", {kOneThread, {}}, 0,
         "\nrunning 3 tests\n"
         "test message_file_body_accepted ... ok\n"
         "test positional_mangled_body_rejected ... ok\n"
         "test stdin_body_accepted ... ok\n" +
             summary});
  check({"terse", {with(kOneThread, {"-q"}), {}}, 0, "\nrunning 3 tests\n...\n" + summary.substr(1)});
  check({"json", {join(kOneThread, kJson), {}}, 0,
         R"({ "type": "suite", "event": "started", "test_count": 3 }
{ "type": "test", "event": "started", "name": "message_file_body_accepted" }
{ "type": "test", "name": "message_file_body_accepted", "event": "ok" }
{ "type": "test", "event": "started", "name": "positional_mangled_body_rejected" }
{ "type": "test", "name": "positional_mangled_body_rejected", "event": "ok" }
{ "type": "test", "event": "started", "name": "stdin_body_accepted" }
{ "type": "test", "name": "stdin_body_accepted", "event": "ok" }
{ "type": "suite", "event": "ok", "passed": 3, "failed": 0, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": T }
)"});
  check({"junit", {join(kOneThread, kJunit), {}}, 0,
         R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" errors="0" failures="0" tests="3" skipped="0" >)"
         R"(<testcase classname="integration" name="message_file_body_accepted" time="0"/>)"
         R"(<testcase classname="integration" name="positional_mangled_body_rejected" time="0"/>)"
         R"(<testcase classname="integration" name="stdin_body_accepted" time="0"/>)"
         "<system-out/><system-err/></testsuite></testsuites>\n"});
}

}  // namespace
