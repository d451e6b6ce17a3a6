// The JUnit document with any names, output and messages: libxml2 reads it without an error,
// it is one line, and every name, message and output reads back as the lossy text (with the
// characters XML cannot hold replaced, and carriage returns read as line feeds inside output).
//
// Input fields: control bytes, then per test (at most four) its name, captured output and
// message. Control bytes: [0] bit 0 show output; [1 + 2i] test i's control
// (report_fuzz_support.hpp), [2 + 2i] its execution time in milliseconds.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"
#include "report_fuzz_support.hpp"
#include "runner/report/junit.hpp"

namespace {

using Kind = runner::TestOutcome::Kind;

// Kept at file scope because the libxml2 handler adds to it while a document is parsed. It carries
// over from one input to the next unless it is set back to 0 before each parse.
int xml_errors = 0;

// Warnings rank below XML_ERR_ERROR and are not counted, so a document that only draws warnings
// still passes.
void count_error(void*, xmlErrorPtr error) {
  if (error != nullptr && error->level >= XML_ERR_ERROR) ++xml_errors;
}

// Lossy text with the characters XML 1.0 cannot hold (C0 controls but tab, line feed and
// carriage return; U+FFFE; U+FFFF) as U+FFFD.
std::string xml_text(std::string_view bytes) {
  const std::string text = platform::lossy_utf8(bytes);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
      out += "\xEF\xBF\xBD";
    } else if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // Clearing the low bit of the third byte matches both EF BF BE (U+FFFE) and EF BF BF
      // (U+FFFF), while EF BF BD, the replacement itself, masks to BC and is copied unchanged.
      out += "\xEF\xBF\xBD";
      // With the loop's own step this passes all three bytes of the character.
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Inside CDATA a carriage return is read as a line feed (XML's end-of-line handling).
std::string cdata_read_back(std::string_view bytes) {
  std::string text = xml_text(bytes);
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

// xmlGetProp hands out a copy that the caller must free, so the text is taken into a string first.
// A missing attribute gives a marker rather than empty text, which keeps it apart from an
// attribute that is present but empty.
std::string attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return "<absent>";
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// xmlNodeGetContent joins the text of everything below the node, so output spread over several
// CDATA sections still comes back as one string.
std::string content(xmlNodePtr node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text(value == nullptr ? "" : reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Direct child elements in document order; text nodes are skipped. A null parent gives an empty
// list.
std::vector<xmlNodePtr> elements(xmlNodePtr parent) {
  std::vector<xmlNodePtr> list;
  for (xmlNodePtr n = parent == nullptr ? nullptr : parent->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) list.push_back(n);
  }
  return list;
}

bool named(xmlNodePtr node, std::string_view name) {
  return node != nullptr && reinterpret_cast<const char*>(node->name) == name;
}

// Class name and name as the report derives them from the test's name and category.
std::pair<std::string, std::string> case_names(const runner::TestDescriptor& desc) {
  switch (desc.category) {
    case runner::Category::integration: return {"integration", xml_text(desc.name)};
    case runner::Category::doctest: return {"doctest", xml_text(desc.name)};
    case runner::Category::unknown: return {"unknown", xml_text(desc.name)};
    // Only unit tests have their name split into class and name, below.
    case runner::Category::unit: break;
  }
  // The separators are found scanning left to right without overlap: "a:::b" is class "a".
  std::size_t last = std::string::npos;
  // "a::b::c" matches at 1 and 4, giving class "a::b" and name "c". Searching from the end would
  // split "a:::b" at 2 and give class "a:", where this scan stops at 1 and leaves the name ":b".
  for (std::size_t at = 0; (at = desc.name.find("::", at)) != std::string::npos; at += 2) last = at;
  if (last == std::string::npos) return {"main", xml_text(desc.name)};
  return {xml_text(std::string_view(desc.name).substr(0, last)), xml_text(std::string_view(desc.name).substr(last + 2))};
}

// Walks the children with one cursor: the failure element first if one is due, then system-out if
// one is due, and nothing after them. A missing, extra or swapped element therefore breaks a
// check.
void check_case(xmlNodePtr node, const fuzz::FuzzedTest& t, bool show_output, std::string_view doc) {
  fuzz::check(named(node, "testcase"), "testcase element missing", doc);
  const auto [classname, name] = case_names(t.desc);
  fuzz::check(attribute(node, "classname") == classname, "classname does not read back", doc);
  fuzz::check(attribute(node, "name") == name, "name does not read back", doc);
  // A test without a measured time must still carry the attribute, reading as zero. The marker for
  // a missing attribute fails here because it is not made of digits.
  fuzz::check_seconds_text(attribute(node, "time"), t.exec_time.value_or(runner::Duration::zero()));

  const auto children = elements(node);
  std::size_t at = 0;
  const bool failure = t.outcome.kind == Kind::failed || t.outcome.kind == Kind::failed_with_message ||
                       t.outcome.kind == Kind::timed_out;
  if (failure) {
    fuzz::check(at < children.size() && named(children[at], "failure"), "failure element missing", doc);
    const xmlNodePtr f = children[at++];
    fuzz::check(attribute(f, "type") == (t.outcome.kind == Kind::timed_out ? "timeout" : "assert"),
                "failure type wrong", doc);
    if (t.outcome.kind == Kind::failed_with_message)
      fuzz::check(attribute(f, "message") == xml_text(t.outcome.message), "failure message does not read back", doc);
  }
  // A timed-out test has a failure element but no output element, even when it captured something.
  // Passing output needs the show-output setting.
  const bool shows_output = !t.captured.empty() && (t.outcome.kind == Kind::failed ||
                                                     t.outcome.kind == Kind::failed_with_message ||
                                                     (t.outcome.kind == Kind::ok && show_output));
  if (shows_output) {
    fuzz::check(at < children.size() && named(children[at], "system-out"), "system-out missing", doc);
    fuzz::check(content(children[at++]) == cdata_read_back(t.captured), "output does not read back", doc);
  }
  fuzz::check(at == children.size(), "unexpected elements in a testcase", doc);
}

}  // namespace

// libFuzzer calls this once, before the first input, so the handler is in place for every parse.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  xmlSetStructuredErrorFunc(nullptr, count_error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto fields = fuzz::split_fields(in);
  const std::string_view control = fuzz::field(fields, 0);
  const bool show_output = (fuzz::byte_at(control, 0) & 1) != 0;
  std::vector<fuzz::FuzzedTest> tests;
  // A test needs only its name field to exist; absent output and message read as empty. Five
  // fields therefore make two tests, the second with a name alone.
  for (std::size_t i = 0; i < 4 && 1 + 3 * i < fields.size(); ++i) {
    // make_test halves this number: a byte of 200 gives 500000200, so the test lasts 250000100 ns,
    // or 0.2500001 s. The odd factor puts digits far behind the decimal point.
    const std::uint64_t nanos = std::uint64_t{fuzz::byte_at(control, 2 + 2 * i)} * 2'500'001;
    tests.push_back(fuzz::make_test(fuzz::byte_at(control, 1 + 2 * i), nanos, fuzz::field(fields, 1 + 3 * i),
                                    fuzz::field(fields, 2 + 3 * i), fuzz::field(fields, 3 + 3 * i), ""));
  }

  fuzz::StringTerminal out;
  runner::JunitReporter reporter(out);
  runner::RunTally tally;
  tally.show_output = show_output;
  tally.total = tests.size();
  fuzz::check(!reporter.run_start(tests.size(), std::nullopt), "run start failed");
  for (const fuzz::FuzzedTest& t : tests) {
    fuzz::check(!reporter.test_start(t.desc), "test start failed");
    fuzz::check(!reporter.test_result(t.desc, t.outcome, t.exec_time, t.captured, tally), "result failed");
    if (t.outcome.is_failure()) ++tally.failed;
    if (t.outcome.kind == Kind::ignored) ++tally.ignored;
  }
  auto finished = reporter.run_finish(tally);
  fuzz::check(finished.ok() && finished.value() == (tally.failed == 0), "run finish answers wrongly");

  const std::string& doc = out.bytes;
  // The first line feed must be the last byte, so line feeds within names or output cannot appear
  // raw, yet the checks below still expect them to read back.
  fuzz::check(!doc.empty() && doc.find('\n') == doc.size() - 1, "document is not one line", doc);

  xml_errors = 0;
  xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "junit.xml", "UTF-8", XML_PARSE_NONET);
  fuzz::check(parsed != nullptr && xml_errors == 0, "document is not well-formed XML", doc);
  const xmlNodePtr root = xmlDocGetRootElement(parsed);
  fuzz::check(named(root, "testsuites"), "root is not testsuites", doc);
  const auto suites = elements(root);
  fuzz::check(suites.size() == 1 && named(suites[0], "testsuite"), "one testsuite expected", doc);
  fuzz::check(attribute(suites[0], "failures") == std::to_string(tally.failed) &&
                  attribute(suites[0], "tests") == std::to_string(tally.total) &&
                  attribute(suites[0], "skipped") == std::to_string(tally.ignored),
              "suite counts wrong", doc);

  const auto cases = elements(suites[0]);
  std::size_t at = 0;
  for (const fuzz::FuzzedTest& t : tests) {
    // An ignored test gets no testcase but still counts in the suite's total and skipped numbers,
    // so the cursor into the cases moves only for the others.
    if (t.outcome.kind == Kind::ignored) continue;
    fuzz::check(at < cases.size(), "testcase missing", doc);
    check_case(cases[at++], t, show_output, doc);
  }
  // For a passed, an ignored and a failed test, two testcases come first and the suite has four
  // child elements. The size is compared first, which keeps both indexes in range.
  fuzz::check(cases.size() == at + 2 && named(cases[at], "system-out") && named(cases[at + 1], "system-err"),
              "closing elements wrong", doc);
  // All the node pointers above point into this tree, so it is freed only after the last check;
  // one process runs many inputs.
  xmlFreeDoc(parsed);
  return 0;
}
