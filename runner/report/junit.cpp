#include "runner/report/junit.hpp"

#include "runner/model/seconds.hpp"
#include "runner/report/xml_text.hpp"

namespace runner {
namespace {

// The class of a unit test whose name has no "::" path.
constexpr std::string_view kTopLevelClass = "main";

struct CaseNames {
  std::string_view classname;
  std::string_view name;
};

CaseNames case_names(std::string_view test_name, Category category) {
  switch (category) {
    case Category::integration: return {"integration", test_name};
    case Category::doctest: return {"doctest", test_name};
    case Category::unknown: return {"unknown", test_name};
    case Category::unit: break;
  }
  // The path splits at every "::" found scanning left to right, so "a:::b" is class "a" and
  // name ":b"; the class is everything before the last of those separators.
  std::size_t last = std::string_view::npos;
  for (std::size_t at = test_name.find("::"); at != std::string_view::npos; at = test_name.find("::", at + 2)) {
    last = at;
  }
  if (last == std::string_view::npos) return {kTopLevelClass, test_name};
  return {test_name.substr(0, last), test_name.substr(last + 2)};
}

// `<testcase classname="C" name="N" time="X"`, without the closing bracket.
std::string testcase_head(const std::string& test_name, Category category, Duration duration) {
  const CaseNames names = case_names(test_name, category);
  std::string head = "<testcase classname=\"";
  append_xml_attribute(head, names.classname);
  head += "\" name=\"";
  append_xml_attribute(head, names.name);
  head += "\" time=\"";
  append_shortest_seconds(head, duration);
  head += '"';
  return head;
}

}  // namespace

IoStatus JunitReporter::piece(std::string_view text) {
  // Every piece is built without line feeds (attributes and CDATA turn them into references);
  // one here is a fault of this reporter, refused rather than written into the document.
  if (text.find('\n') != std::string_view::npos) {
    return platform::IoError::custom(platform::ErrorKind::invalid_data, "JUnit report piece holds a line feed");
  }
  if (auto e = out_.write(text)) return e;
  return out_.flush();
}

// The captured output as CDATA, written in bounded pieces as it is converted: converting it
// whole first would hold the text twice, and more with its line feeds turned into references.
IoStatus JunitReporter::cdata_pieces(std::string_view captured) {
  return write_cdata(captured, [this](std::string_view text) { return piece(text); });
}

IoStatus JunitReporter::run_start(std::size_t, std::optional<std::uint64_t>) {
  return piece("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

bool JunitReporter::keeps_result(const TestOutcome& outcome) const {
  return outcome.kind != TestOutcome::Kind::ignored;
}

bool JunitReporter::keeps_output(const TestOutcome& outcome, bool show_output) const {
  using Kind = TestOutcome::Kind;
  return outcome.kind == Kind::failed || outcome.kind == Kind::failed_with_message ||
         (outcome.kind == Kind::ok && show_output);
}

platform::Result<bool> JunitReporter::write_document(std::vector<CollectedResult>& results, const RunTally& tally) {
  std::string suite = "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"";
  // Tests an interrupt cut short are errors, not failures.
  suite += std::to_string(tally.interrupted);
  suite += "\" failures=\"";
  suite += std::to_string(tally.failed - tally.interrupted);
  suite += "\" tests=\"";
  suite += std::to_string(tally.total);
  suite += "\" skipped=\"";
  suite += std::to_string(tally.ignored);
  suite += "\" >";

  IoStatus status = piece("<testsuites>");
  if (!status) status = piece(suite);
  for (CollectedResult& entry : results) {
    if (status) break;
    status = write_entry(entry);
    // Written output is let go at once, so memory falls while the document goes out.
    std::string().swap(entry.captured);
  }
  for (const std::string_view closing : {"<system-out/>", "<system-err/>", "</testsuite>", "</testsuites>"}) {
    if (status) break;
    status = piece(closing);
  }
  if (status) return std::move(*status);
  // The one line feed of the document ends it.
  if (auto e = out_.write("\n")) return std::move(*e);
  if (auto e = out_.flush()) return std::move(*e);
  return tally.succeeded();
}

IoStatus JunitReporter::write_entry(const CollectedResult& entry) {
  using Kind = TestOutcome::Kind;
  std::string head = testcase_head(entry.name, entry.category, entry.duration);

  auto system_out = [&]() -> IoStatus {
    if (auto e = piece("<system-out>")) return e;
    if (auto e = cdata_pieces(entry.captured)) return e;
    return piece("</system-out>");
  };
  // The failed attempts before the one that decided the test (with retries): their output and
  // failures, where the schema CI servers read allows them.
  const std::string& earlier = entry.outcome.earlier_attempts;
  auto system_err = [&]() -> IoStatus {
    if (earlier.empty()) return std::nullopt;
    if (auto e = piece("<system-err>")) return e;
    if (auto e = cdata_pieces(earlier)) return e;
    return piece("</system-err>");
  };

  switch (entry.outcome.kind) {
    case Kind::ok:
    case Kind::measured:
      if (auto e = piece(head)) return e;
      if (entry.captured.empty() && earlier.empty()) return piece("/>");
      if (auto e = piece(">")) return e;
      if (!entry.captured.empty()) {
        if (auto e = system_out()) return e;
      }
      if (auto e = system_err()) return e;
      return piece("</testcase>");
    case Kind::failed:
    case Kind::failed_with_message: {
      head += '>';
      if (auto e = piece(head)) return e;
      if (entry.outcome.interrupted) {
        if (auto e = piece("<error message=\"the run was interrupted\" type=\"interrupted\"/>")) return e;
      } else if (entry.outcome.kind == Kind::failed) {
        if (auto e = piece("<failure type=\"assert\"/>")) return e;
      } else {
        std::string failure = "<failure message=\"";
        append_xml_attribute(failure, entry.outcome.message);
        failure += "\" type=\"assert\"/>";
        if (auto e = piece(failure)) return e;
      }
      if (!entry.captured.empty()) {
        if (auto e = system_out()) return e;
      }
      if (auto e = system_err()) return e;
      return piece("</testcase>");
    }
    case Kind::timed_out:
      head += '>';
      if (auto e = piece(head)) return e;
      if (auto e = piece("<failure type=\"timeout\"/>")) return e;
      if (auto e = system_err()) return e;
      return piece("</testcase>");
    case Kind::ignored: break;
  }
  return std::nullopt;
}

}  // namespace runner
