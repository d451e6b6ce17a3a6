// The suite's test table against its own source file, and the settings text.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "new_alarm_intake.hpp"
#include "platform/fs.hpp"
#include "support.hpp"

namespace suite_test {
namespace {

std::vector<std::string> source_lines() {
  auto text = platform::read_file(kSuiteSourceFile);
  if (!text) return {};
  std::vector<std::string> lines;
  std::istringstream in(text.value());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SuiteTableTest, EntriesDescribeTheCasesWhereTheyStand) {
  const std::vector<std::string> lines = source_lines();
  ASSERT_FALSE(lines.empty()) << kSuiteSourceFile;
  // The separator of the platform's paths, as the table records them.
  const std::string source_path = "tests" + platform::join_path("a", "b").substr(1, 1) + "new_alarm_intake.cpp";
  const char* const expected[] = {"message_file_body_accepted", "positional_mangled_body_rejected",
                                  "stdin_body_accepted"};

  for (std::size_t i = 0; i < intake::kTableSize; ++i) {
    const runner::TestEntry entry = runner::to_entry(*intake::test_table[i]);
    const runner::TestDescriptor& d = entry.desc;
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.name, expected[i]);
    // The line of the case's definition in the file as it is now.
    const auto defined = test_support::find_in_source(kSuiteSourceFile, "", "INTAKE_TEST(" + d.name + ",");
    ASSERT_TRUE(defined.has_value());
    EXPECT_EQ(defined->column, 1u);
    EXPECT_EQ(d.start_line, defined->line);
    EXPECT_EQ(d.end_line, d.start_line);
    EXPECT_EQ(d.start_col, 13u);
    EXPECT_EQ(d.end_col, d.start_col + d.name.size());
    // The recorded span holds the name, right after "INTAKE_TEST(" and right before the
    // category that follows it.
    ASSERT_LE(d.start_line, lines.size());
    const std::string& line = lines[d.start_line - 1];
    EXPECT_EQ(line.substr(0, d.end_col - 1), "INTAKE_TEST(" + d.name);
    EXPECT_EQ(line.substr(d.end_col - 1), ", runner::Category::integration) {");
    EXPECT_EQ(d.source_path, source_path);
    EXPECT_FALSE(d.ignore);
    EXPECT_EQ(d.ignore_message, std::nullopt);
    EXPECT_EQ(d.expected_failure.kind, runner::ExpectedFailure::Kind::none);
    EXPECT_FALSE(d.compile_fail);
    EXPECT_FALSE(d.compile_only);
    EXPECT_EQ(d.category, runner::Category::integration);
    EXPECT_EQ(entry.fn.kind, runner::TestFn::Kind::static_test);
  }
}

TEST(SettingsJsonTest, PathGoesInWithForwardSlashesAndJsonEscapes) {
  const auto settings = [](const std::string& p) {
    return R"({"env":{"ZARN":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
  };
  const std::pair<std::string, std::string> table[] = {
      // Ordinary paths come out unchanged.
      {"Z:/work/main/build/release/bin/zarn.exe", "Z:/work/main/build/release/bin/zarn.exe"},
      {"/home/ann/build/bin/zarn", "/home/ann/build/bin/zarn"},
      {"C:/Program Files (x86)/x-y_z.1/~zarn.exe", "C:/Program Files (x86)/x-y_z.1/~zarn.exe"},
      // Every backslash becomes a forward slash, including doubled and trailing ones.
      {R"(C:\Users\ann\build\bin\zarn.exe)", "C:/Users/ann/build/bin/zarn.exe"},
      {R"(\\server\share\\zarn\)", "//server/share//zarn/"},
      // A quote or a control character would break the JSON: escaped.
      {R"(C:\a"b\zarn.exe)", R"(C:/a\"b/zarn.exe)"},
      {"/tmp/a\nb\tc\rd\be\ff", R"(/tmp/a\nb\tc\rd\be\ff)"},
      {std::string("/tmp/\x01\x1f\x00z", 9), R"(/tmp/\u0001\u001f\u0000z)"},
      // Everything else passes unchanged: DEL and UTF-8 need no escaping in JSON.
      {"/tmp/\x7f/\xc3\xa9t\xc3\xa9/zarn", "/tmp/\x7f/\xc3\xa9t\xc3\xa9/zarn"},
  };
  for (const auto& [path, in_json] : table) {
    EXPECT_EQ(intake::settings_json(path), settings(in_json)) << path;
  }
}

}  // namespace
}  // namespace suite_test
