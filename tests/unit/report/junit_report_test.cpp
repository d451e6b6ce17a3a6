// The JUnit report: CDATA and attribute text, the document of each run shape, and xmllint
// reading the documents back (well-formed, schema-valid, values intact).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text.hpp"
#include "report_support.hpp"
#include "runner/entry/reporters.hpp"
#include "runner/report/xml_text.hpp"

namespace {

using namespace report_test;
using runner::Duration;
using runner::ReportFormat;
using Kind = runner::TestOutcome::Kind;

// ---- CDATA ----

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  // The search resumes after each match, so inserted text is not scanned again. The pattern must
  // not be empty: pos would then stop advancing and the loop would not end.
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// The rule written step by step, for text that is already valid and holds only allowed
// characters: the reference the one-pass conversion must equal.
std::string five_steps(std::string text) {
  // Splitting "]]>" has to come first, because the later steps insert that sequence themselves and
  // it would be split again.
  text = replace_all(text, "]]>", "]]]]><![CDATA[>");
  text = replace_all(text, "<?", "<]]><![CDATA[?");
  text = replace_all(text, "\n", "]]>&#xA;<![CDATA[");
  // Two line feeds in a row leave an empty section between them, which goes here: "a\n\nb" ends up
  // with two adjacent references. The outer delimiters are added afterwards, so the empty section
  // before a leading line feed or after a trailing one remains.
  text = replace_all(text, "<![CDATA[]]>", "");
  return "<![CDATA[" + text + "]]>";
}

// The same with step 5 limited to the empty sections the steps make: the inserted delimiters
// are marked (0x01 opens, 0x02 closes; neither can be in converted text) until step 5 is done.
std::string five_steps_own_sections(std::string text) {
  // The markers stand in the order close, open, because a split ends one section and starts the
  // next.
  text = replace_all(text, "]]>", "]]\x02\x01>");
  text = replace_all(text, "<?", "<\x02\x01?");
  text = replace_all(text, "\n", "\x02&#xA;\x01");
  // An opening marker directly followed by a closing one is an empty section made by the steps. A
  // "<![CDATA[" that was in the input is ordinary characters at this point and cannot match.
  text = replace_all(text, "\x01\x02", "");
  text = replace_all(text, "\x01", "<![CDATA[");
  text = replace_all(text, "\x02", "]]>");
  return "<![CDATA[" + text + "]]>";
}

TEST(CdataText, TheRuleCases) {
  struct Case {
    std::string input;
    const char* expected;
  };
  // A line feed ends the section, is written as a reference outside it and opens a new one, while
  // carriage returns and tabs stay raw inside. In "]]]>" the match starts at the second bracket,
  // so the first is left as plain text.
  const Case cases[] = {
      {"boom\n", "<![CDATA[boom]]>&#xA;<![CDATA[]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"<?x", "<![CDATA[<]]><![CDATA[?x]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
      {"\nx", "<![CDATA[]]>&#xA;<![CDATA[x]]>"},
      {"\nthread panicked\n", "<![CDATA[]]>&#xA;<![CDATA[thread panicked]]>&#xA;<![CDATA[]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"", "<![CDATA[]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      {"<<?", "<![CDATA[<<]]><![CDATA[?]]>"},
      {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
      {"a\r\nb\tc", "<![CDATA[a\r]]>&#xA;<![CDATA[b\tc]]>"},
      {"<![CDATA[]]>", "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::cdata_text(c.input), c.expected) << c.input;
    // The reference is held to the same handwritten results, so the random comparison further down
    // does not rest on an unchecked model.
    EXPECT_EQ(five_steps(c.input), c.expected) << c.input;
  }
}

// Taken literally, step 5 would also remove a "<![CDATA[" of the output standing before a line
// feed, together with the section end after it: the section would then run on, and a reader
// would get "&#xA;&#xA;<![CDATA[" as text instead of "<![CDATA[" and two line breaks. Such
// text stays text.
TEST(CdataText, OutputThatLooksLikeASectionStartStaysText) {
  // The steps first give "<![CDATA[]]>&#xA;<![CDATA[]]>&#xA;<![CDATA[x". The removal then takes
  // both apparent empty sections, though the first of them opens with the input's own text.
  EXPECT_EQ(five_steps("<![CDATA[\n\nx"), "<![CDATA[&#xA;&#xA;<![CDATA[x]]>");  // the fault
  EXPECT_EQ(runner::cdata_text("<![CDATA[\n\nx"), "<![CDATA[<![CDATA[]]>&#xA;&#xA;<![CDATA[x]]>");
  EXPECT_EQ(runner::cdata_text("a<![CDATA[\n"), "<![CDATA[a<![CDATA[]]>&#xA;<![CDATA[]]>");
}

TEST(CdataText, CharactersXmlForbidsBecomeReplacementCharacters) {
  const std::string fffd = "\xef\xbf\xbd";
  // Only the escape byte of a colour sequence is replaced; the "[0m" after it is allowed text and
  // stays. The literal is split after \x01 because the b would otherwise be read as another hex
  // digit.
  EXPECT_EQ(runner::cdata_text("a\x01" "b\x1b[0m"), "<![CDATA[a" + fffd + "b" + fffd + "[0m]]>");
  // The explicit length is needed, since a string built from a bare C string would stop at the NUL
  // and be empty.
  EXPECT_EQ(runner::cdata_text(std::string("\0", 1)), "<![CDATA[" + fffd + "]]>");
  // Replacing an invalid byte does not hide what follows it: the "<?" directly after is still
  // split.
  EXPECT_EQ(runner::cdata_text("\xff<?"), "<![CDATA[" + fffd + "<]]><![CDATA[?]]>");
  // U+FFFE and U+FFFF are both forbidden and give one replacement each; U+FFFD itself is allowed
  // and passes through unchanged.
  EXPECT_EQ(runner::cdata_text("\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd"), "<![CDATA[" + fffd + fffd + fffd + "]]>");
  // Allowed characters near them stay: U+FFFC, 0x7F, U+10FFFF.
  EXPECT_EQ(runner::cdata_text("\xef\xbf\xbc\x7f\xf4\x8f\xbf\xbf"), "<![CDATA[\xef\xbf\xbc\x7f\xf4\x8f\xbf\xbf]]>");
}

// The one-pass conversion equals the step-by-step rule on text made of the pieces that
// interact: brackets, markers, line feeds and CDATA delimiters; and the literal rule wherever
// no "<![CDATA[" of the output meets a line feed.
TEST(CdataText, OnePassEqualsTheStepByStepRule) {
  // The pieces must be valid UTF-8 made of allowed characters, because the reference functions
  // replace nothing. Joined at random they also form sequences across their edges, such as "]"
  // before "]>" or "<" before "?". The last one shares its lead byte 0xEF with the forbidden
  // U+FFFE and U+FFFF without being either.
  const std::vector<std::string> pieces = {"]", "]]", ">", "<", "?", "\n", "\n\n", "!", "[", "<![CDATA[",
                                           "]]>", "<?", "x", "\r", "CDATA", "\xc3\xa9",
                                           "plain text run", "\xef\xbc\xa1"};
  // A fixed seed repeats the same texts on each run with the same standard library, so a failing
  // round can be reproduced.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    const std::string converted = runner::cdata_text(text);
    ASSERT_EQ(converted, five_steps_own_sections(text)) << text;
    // The literal rule is compared only where it agrees with the intended one. A "<![CDATA["
    // directly before a line feed is what its last step would wrongly take for an empty section.
    if (text.find("<![CDATA[\n") == std::string::npos) {
      ASSERT_EQ(converted, five_steps(text)) << text;
    }
  }
}

// Written in pieces as it is converted, the text is the same at every piece size, whatever
// falls on a piece boundary; every piece is bounded, and the first write error ends it.
TEST(CdataText, WrittenInPiecesEqualsTheWholeText) {
  // Invalid and forbidden bytes may appear here, unlike in the test above, because the yardstick
  // is cdata_text itself and not the plain replacement steps.
  const std::vector<std::string> pieces = {"]", "]]", ">", "<?", "\n", "\n\n", "<![CDATA[", "]]>", "x",
                                           "plain text run", "\xc3\xa9", "\xef\xbf\xbe", "\xff"};
  std::mt19937 rng(54321);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 2'000; ++round) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    const std::string whole = runner::cdata_text(text);
    // A size of 1 asks for a boundary at the earliest possible place, while odd sizes such as 7
    // and 9 make boundaries drift through delimiters and multi-byte characters.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{9}, std::size_t{16},
                              std::size_t{64}, runner::kCdataChunk}) {
      std::string joined;
      std::size_t largest = 0;
      const auto status = runner::write_cdata(
          text,
          [&](std::string_view piece) -> runner::IoStatus {
            // Each piece is copied during the call, so the test does not depend on the view
            // staying valid afterwards.
            joined += piece;
            largest = std::max(largest, piece.size());
            return std::nullopt;
          },
          chunk);
      ASSERT_FALSE(status.has_value());
      ASSERT_EQ(joined, whole) << "chunk " << chunk << ": " << text;
      // Output may outgrow its input: a single line feed can become "]]>&#xA;<![CDATA[", which is
      // 17 bytes. The limit therefore leaves room beyond the chunk: 34 bytes for a chunk of 1, 46
      // for 7.
      ASSERT_LE(largest, 2 * chunk + 32) << text;
    }
  }
  // Blank lines only: each piece stays bounded, though every line feed leaves a section open.
  std::size_t largest = 0;
  std::string joined;
  // The converted text is 5024 bytes: 1000 references of 5 bytes with an empty 12-byte section at
  // either end. Under the limit of 160 bytes it takes at least 32 pieces, so one that kept growing
  // would be noticed.
  const std::string blank(1000, '\n');
  ASSERT_FALSE(runner::write_cdata(
                   blank,
                   [&](std::string_view piece) -> runner::IoStatus {
                     joined += piece;
                     largest = std::max(largest, piece.size());
                     return std::nullopt;
                   },
                   64)
                   .has_value());
  EXPECT_EQ(joined, runner::cdata_text(blank));
  EXPECT_LE(largest, 2 * 64 + 32);
  int calls = 0;
  // The 201 input bytes do not fit in one piece, which for a chunk of 16 may hold at most 64. More
  // calls would follow if the error were ignored.
  const auto failed = runner::write_cdata(
      std::string(100, 'a') + "\n" + std::string(100, 'b'),
      [&](std::string_view) -> runner::IoStatus {
        ++calls;
        return platform::IoError::custom(platform::ErrorKind::other, "full");
      },
      16);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(calls, 1);
}

// ---- attributes ----

TEST(XmlAttribute, EscapesMarkupAndControlCharacters) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string fffd = "\xef\xbf\xbd";
  // Tab, line feed and carriage return are written as references because an XML reader turns the
  // raw characters in an attribute into spaces. DEL stays as it is, being allowed in XML, although
  // the JSON text escapes it.
  const Case cases[] = {
      {"stdin_body_accepted", "stdin_body_accepted"},
      {"Name_42", "Name_42"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"tab\tlf\ncr\r", "tab&#x9;lf&#xA;cr&#xD;"},
      {std::string("nul\0x", 5), "nul" + fffd + "x"},
      {"esc\x1b", "esc" + fffd},
      {"del\x7f", "del\x7f"},
      {"bad\xff", "bad" + fffd},
      {"\xef\xbf\xbf\xc3\xa9", fffd + "\xc3\xa9"},
      {"mod::path", "mod::path"},
  };
  for (const Case& c : cases) {
    std::string out;
    runner::append_xml_attribute(out, c.input);
    EXPECT_EQ(out, c.expected) << c.input;
  }
}

// ---- documents ----

std::unique_ptr<runner::Reporter> junit_reporter(RecordingTerminal& term) {
  return runner::make_run_reporter(ReportFormat::junit, term, {});
}

// The declaration and the root element are written at different times, the first at run start and
// the rest when the run finishes; only the joined bytes are compared with this text.
const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?><testsuites>)";
const char* const kTail = "<system-out/><system-err/></testsuite></testsuites>\n";

std::string suite_element(int failures, int tests, int skipped) {
  // The space before the closing bracket is part of the expected bytes. Skipped tests are included
  // in the tests count as well as in their own.
  return R"(<testsuite name="test" package="test" id="0" errors="0" failures=")" + std::to_string(failures) +
         R"(" tests=")" + std::to_string(tests) + R"(" skipped=")" + std::to_string(skipped) + R"(" >)";
}

// The same cases serve two tests: one compares the exact bytes, the other lets xmllint judge the
// documents. A new case is therefore also checked against the schema.
struct DocCase {
  const char* label;
  std::vector<Step> steps;
  RunShape shape;
  std::string body;  // between the suite element and the closing pieces
  int failures;
  int skipped;
};

std::vector<DocCase> document_cases() {
  // The captured text is there to show that it is left out: a timed-out test gets only its failure
  // element of type timeout, without system-out.
  Step timed = ok_step("slow", "hidden output\n");
  timed.outcome = outcome(Kind::timed_out);
  timed.exec_time = std::chrono::seconds(2);
  Step late = failed_step("late", "out");
  late.outcome = outcome(Kind::failed_with_message, "panicked after reporting success");
  Step timed_ok = ok_step("stdin_body_accepted");
  timed_ok.exec_time = Duration(250'000'000);
  // For unit tests the last path segment becomes the name and everything before it the class:
  // "store::disk" and "writes_file".
  Step unit_nested = ok_step("store::disk::writes_file");
  unit_nested.desc.category = runner::Category::unit;
  // Without a "::" there is no path to use as a class, and "main" stands in for it.
  Step unit_top = ok_step("top_level");
  unit_top.desc.category = runner::Category::unit;
  // Separators are matched from the left, so the first two colons split the name and the third
  // stays with the last segment: class "a" and name ":b", not "a:" and "b".
  Step unit_odd_colons = ok_step("a:::b");
  unit_odd_colons.desc.category = runner::Category::unit;
  Step unknown = ok_step("free");
  unknown.desc.category = runner::Category::unknown;

  std::vector<DocCase> cases;
  cases.push_back({"all pass",
                   {ok_step("message_file_body_accepted"), ok_step("positional_mangled_body_rejected"),
                    ok_step("stdin_body_accepted", "quiet unless shown\n")},
                   {},
                   R"(<testcase classname="integration" name="message_file_body_accepted" time="0"/>)"
                   R"(<testcase classname="integration" name="positional_mangled_body_rejected" time="0"/>)"
                   R"(<testcase classname="integration" name="stdin_body_accepted" time="0"/>)",
                   0, 0});
  cases.push_back({"failure with output",
                   {failed_step("stdin_body_accepted", "boom\n")},
                   {},
                   R"(<testcase classname="integration" name="stdin_body_accepted" time="0">)"
                   R"(<failure type="assert"/><system-out><![CDATA[boom]]>&#xA;<![CDATA[]]></system-out></testcase>)",
                   1, 0});
  cases.push_back({"failure without output, message, time limit",
                   {failed_step("quiet"), late, timed},
                   {},
                   R"(<testcase classname="integration" name="quiet" time="0"><failure type="assert"/></testcase>)"
                   R"(<testcase classname="integration" name="late" time="0">)"
                   R"(<failure message="panicked after reporting success" type="assert"/>)"
                   R"(<system-out><![CDATA[out]]></system-out></testcase>)"
                   R"(<testcase classname="integration" name="slow" time="2"><failure type="timeout"/></testcase>)",
                   3, 0});
  cases.push_back({"show output, times",
                   {ok_step("loud", "<?x\n"), timed_ok},
                   showing_output(),
                   R"(<testcase classname="integration" name="loud" time="0"><system-out>)"
                   R"(<![CDATA[<]]><![CDATA[?x]]>&#xA;<![CDATA[]]></system-out></testcase>)"
                   R"(<testcase classname="integration" name="stdin_body_accepted" time="0.25"/>)",
                   0, 0});
  // Ignored tests have no testcase element and show only in the counts, here tests and skipped
  // both 3. The message of the third is not written either.
  cases.push_back({"bench without test",
                   {ignored_step("a"), ignored_step("b"), ignored_step("c", "why")},
                   {},
                   "",
                   0, 3});
  // The three filtered-out tests leave no trace in the document; its counts are all zero.
  cases.push_back({"filter selects nothing", {}, filtering(3), "", 0, 0});
  cases.push_back({"class names by category",
                   {unit_nested, unit_top, unit_odd_colons, unknown},
                   {},
                   R"(<testcase classname="store::disk" name="writes_file" time="0"/>)"
                   R"(<testcase classname="main" name="top_level" time="0"/>)"
                   R"(<testcase classname="a" name=":b" time="0"/>)"
                   R"(<testcase classname="unknown" name="free" time="0"/>)",
                   0, 0});
  return cases;
}

TEST(JunitReport, DocumentsByRunShape) {
  for (const DocCase& c : document_cases()) {
    SCOPED_TRACE(c.label);
    RecordingTerminal term;
    auto reporter = junit_reporter(term);
    const auto answer = drive_run(*reporter, c.steps, c.shape);
    ASSERT_TRUE(answer.ok());
    // Timeouts and failures with a message count as failures like plain ones, so the third case
    // expects 3 and an answer of false.
    EXPECT_EQ(answer.value(), c.failures == 0);
    const int tests = static_cast<int>(c.steps.size());
    EXPECT_EQ(term.bytes, kHead + suite_element(c.failures, tests, c.skipped) + c.body + kTail);
    EXPECT_EQ(term.calls.find('S'), std::string::npos);
    // Only the final piece holds the line feed.
    for (std::size_t i = 0; i + 1 < term.writes.size(); ++i) EXPECT_EQ(term.writes[i].find('\n'), std::string::npos);
    // Captured line feeds arrive as references, so even the cases with output hold no raw line
    // feed before this last write.
    EXPECT_EQ(term.writes.back(), "\n");
  }
}

TEST(JunitReport, DeclarationAtRunStartResultsHeldBack) {
  RecordingTerminal term;
  auto reporter = junit_reporter(term);
  // The shuffle seed of 9 has no place in the report: the output after this call is the
  // declaration alone.
  ASSERT_FALSE(reporter->run_start(2, 9));
  EXPECT_EQ(term.bytes, R"(<?xml version="1.0" encoding="UTF-8"?>)");
  ASSERT_FALSE(reporter->test_start(integration_test("a")));
  ASSERT_FALSE(reporter->timeout_warning(integration_test("a")));
  // The suite element carries the totals and stands before the test cases, so a result cannot be
  // written until the run is over. Even a failure with output must leave the terminal untouched
  // here.
  ASSERT_FALSE(reporter->test_result(integration_test("a"), outcome(Kind::failed), {}, "x", {}));
  EXPECT_EQ(term.bytes, R"(<?xml version="1.0" encoding="UTF-8"?>)");
}

TEST(JunitReport, FirstOutputErrorIsReturned) {
  // The failing step with output brings the failure element and the CDATA text into the run, so
  // write errors are also tried in the middle of a test case.
  const std::vector<Step> steps = {ok_step("a"), failed_step("b", "out\n")};
  RecordingTerminal full;
  ASSERT_TRUE(drive_run(*junit_reporter(full), steps).ok());
  // Each call of the undisturbed run fails once. Ending at k + 1 calls shows that the reporter
  // stops at the failed one, even though it still has held-back results to write.
  for (std::size_t k = 0; k < full.calls.size(); ++k) {
    RecordingTerminal term;
    term.fail_at_call = k;
    const auto answer = drive_run(*junit_reporter(term), steps);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(term.calls.size(), k + 1);
  }
}

// ---- read back by xmllint ----

class JunitReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    xmllint_ = find_tool({"/usr/bin/xmllint", "/usr/local/bin/xmllint"});
    // The skip ends the test before its body, so the helpers below can dereference xmllint_
    // without a check.
    if (!xmllint_) GTEST_SKIP() << "xmllint is not installed";
  }

  void expect_valid(const std::string& document) {
    // Well-formedness is checked apart from the schema, so a failure shows which of the two broke.
    // The lone dash makes xmllint read the document from standard input.
    const platform::Output wellformed = run_tool(*xmllint_, {"--noout", "-"}, document);
    EXPECT_EQ(wellformed.status.code, 0u) << wellformed.stderr_bytes << document;
    const platform::Output valid = run_tool(*xmllint_, {"--noout", "--schema", JUNIT_SCHEMA, "-"}, document);
    EXPECT_EQ(valid.status.code, 0u) << valid.stderr_bytes << document;
  }

  // The string value of an XPath expression, without the line feed xmllint adds.
  std::string xpath(const std::string& document, const std::string& expression) {
    platform::Output out = run_tool(*xmllint_, {"--xpath", expression, "-"}, document);
    EXPECT_EQ(out.status.code, 0u) << out.stderr_bytes;
    // Just one line feed is removed, so a value that ends in its own keeps it: "ok & shown\n"
    // arrives with two and leaves with one.
    if (!out.stdout_bytes.empty() && out.stdout_bytes.back() == '\n') out.stdout_bytes.pop_back();
    return out.stdout_bytes;
  }

  std::optional<std::string> xmllint_;
};

TEST_F(JunitReadBack, EveryRunShapeIsWellFormedAndSchemaValid) {
  for (const DocCase& c : document_cases()) {
    SCOPED_TRACE(c.label);
    RecordingTerminal term;
    ASSERT_TRUE(drive_run(*junit_reporter(term), c.steps, c.shape).ok());
    expect_valid(term.bytes);
    // tests equals the testcase elements plus skipped.
    EXPECT_EQ(xpath(term.bytes, "string(count(//testcase) + //testsuite/@skipped = //testsuite/@tests)"), "true");
  }
}

TEST_F(JunitReadBack, HostileNamesMessagesAndOutputStayIntact) {
  std::string every;
  // The bytes start at 1, leaving out NUL, which the CDATA and attribute tests cover on their own.
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  // The tail adds what single bytes cannot show: a section end, a "<?", a "<![CDATA[" before line
  // feeds, an empty section written as text, and the forbidden U+FFFF.
  every += "]]><?x<![CDATA[\n\n<![CDATA[]]>\xef\xbf\xbf";
  runner::TestDescriptor odd = integration_test("a&b<c>\"d'e\n\tf\x01g\xff");
  Step failing{odd, outcome(Kind::failed_with_message, "m&<\"\n\x02"), std::nullopt, every};
  // The name needs escaping on both sides of the "::", so the class attribute is tested with
  // markup as well.
  Step unit = ok_step("x<y::z&w", "ok & shown\n");
  unit.desc.category = runner::Category::unit;

  RecordingTerminal term;
  ASSERT_TRUE(drive_run(*junit_reporter(term), {failing, unit}, showing_output()).ok());
  expect_valid(term.bytes);

  // What a consumer reads: the lossy text with forbidden characters replaced (and, in element
  // content, carriage returns read as line feeds).
  auto allowed = [](std::string text, bool element) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      // This branch comes first because a carriage return is read differently in the two places:
      // raw in CDATA it is normalised to a line feed, while in an attribute it was written as a
      // reference and survives. A CR LF pair would be read as one line feed, which this loop does
      // not model; the output used here contains none.
      if (b == '\r' && element) {
        out += '\n';
      } else if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
        out += "\xef\xbf\xbd";
      } else if (text.compare(i, 3, "\xef\xbf\xbf") == 0) {
        out += "\xef\xbf\xbd";
        // U+FFFF takes three bytes: two are skipped here and the third by the loop's own
        // increment.
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  // The conversion to valid UTF-8 comes first, as the loop above handles only characters that are
  // valid but forbidden.
  EXPECT_EQ(xpath(term.bytes, "string(//testcase[1]/@name)"), allowed(platform::lossy_utf8(odd.name), false));
  EXPECT_EQ(xpath(term.bytes, "string(//testcase[1]/failure/@message)"), allowed("m&<\"\n\x02", false));
  const std::string expected_out = allowed(platform::lossy_utf8(every), true);
  EXPECT_EQ(xpath(term.bytes, "string(//testcase[1]/system-out)"), expected_out);
  EXPECT_EQ(xpath(term.bytes, "string(//testcase[2]/@classname)"), "x<y");
  EXPECT_EQ(xpath(term.bytes, "string(//testcase[2]/system-out)"), "ok & shown\n");
}

}  // namespace
