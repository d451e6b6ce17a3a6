#include "runner/report/junit.hpp"

#include "runner/report/seconds.hpp"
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
    return platform::IoError::custom(platform::ErrorKind::invalid_data,
                                     "JUnit report piece holds a line feed");
  }
  if (auto e = out_.write(text)) return e;
  return out_.flush();
}

// The captured output as CDATA, written in bounded pieces as it is converted: converting it
// whole first would hold the text twice, and more with its line feeds turned into references.
IoStatus JunitReporter::cdata_pieces(std::string_view captured) {
  return write_cdata(captured, [this](std::string_view text) { return piece(text); });
}

IoStatus JunitReporter::discovery_start() { return std::nullopt; }
IoStatus JunitReporter::test_discovered(const TestDescriptor&, std::string_view) { return std::nullopt; }
IoStatus JunitReporter::discovery_finish(const ListingCounts&) { return std::nullopt; }

IoStatus JunitReporter::run_start(std::size_t, std::optional<std::uint64_t>) {
  return piece("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

IoStatus JunitReporter::test_start(const TestDescriptor&) { return std::nullopt; }
IoStatus JunitReporter::timeout_warning(const TestDescriptor&) { return std::nullopt; }

std::string* JunitReporter::add_entry(const TestDescriptor& desc, const TestOutcome& outcome,
                                      std::optional<Duration> exec_time, const RunTally& before) {
  using Kind = TestOutcome::Kind;
  // Ignored tests only count in the suite's attributes.
  if (outcome.kind == Kind::ignored) return nullptr;
  Entry entry;
  entry.name = desc.name;
  entry.category = desc.category;
  entry.outcome = outcome;
  entry.duration = exec_time.value_or(Duration::zero());
  entries_.push_back(std::move(entry));
  // Output the document will not show is not kept: a passing test's unless output is shown
  // (the flag is fixed for the run), a timed-out test's never.
  const bool shown = outcome.kind == Kind::failed || outcome.kind == Kind::failed_with_message ||
                     (outcome.kind == Kind::ok && before.show_output);
  return shown ? &entries_.back().captured : nullptr;
}

IoStatus JunitReporter::test_result(const TestDescriptor& desc, const TestOutcome& outcome,
                                    std::optional<Duration> exec_time, std::string_view captured,
                                    const RunTally& before) {
  if (std::string* kept = add_entry(desc, outcome, exec_time, before)) kept->assign(captured);
  return std::nullopt;
}

IoStatus JunitReporter::test_result_handing_over(const TestDescriptor& desc, const TestOutcome& outcome,
                                                 std::optional<Duration> exec_time, std::string& captured,
                                                 const RunTally& before) {
  if (std::string* kept = add_entry(desc, outcome, exec_time, before)) *kept = std::move(captured);
  return std::nullopt;
}

platform::Result<bool> JunitReporter::run_finish(const RunTally& tally) {
  std::string suite =
      "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"";
  suite += std::to_string(tally.failed);
  suite += "\" tests=\"";
  suite += std::to_string(tally.total);
  suite += "\" skipped=\"";
  suite += std::to_string(tally.ignored);
  suite += "\" >";

  IoStatus status = piece("<testsuites>");
  if (!status) status = piece(suite);
  if (!status) status = write_entries();
  for (const std::string_view closing : {"<system-out/>", "<system-err/>", "</testsuite>", "</testsuites>"}) {
    if (status) break;
    status = piece(closing);
  }
  entries_.clear();
  entries_.shrink_to_fit();
  if (status) return std::move(*status);
  // The one line feed of the document ends it.
  if (auto e = out_.write("\n")) return std::move(*e);
  if (auto e = out_.flush()) return std::move(*e);
  return tally.failed == 0;
}

IoStatus JunitReporter::write_entries() {
  for (Entry& entry : entries_) {
    if (auto e = write_entry(entry)) return e;
    // Written output is let go at once, so memory falls while the document goes out.
    std::string().swap(entry.captured);
  }
  return std::nullopt;
}

IoStatus JunitReporter::write_entry(Entry& entry) {
  using Kind = TestOutcome::Kind;
  std::string head = testcase_head(entry.name, entry.category, entry.duration);

  auto system_out = [&]() -> IoStatus {
    if (auto e = piece("<system-out>")) return e;
    if (auto e = cdata_pieces(entry.captured)) return e;
    return piece("</system-out>");
  };

  switch (entry.outcome.kind) {
    case Kind::ok:
    case Kind::measured:
      if (auto e = piece(head)) return e;
      if (entry.captured.empty()) return piece("/>");
      if (auto e = piece("><system-out>")) return e;
      if (auto e = cdata_pieces(entry.captured)) return e;
      if (auto e = piece("</system-out>")) return e;
      return piece("</testcase>");
    case Kind::failed:
    case Kind::failed_with_message: {
      head += '>';
      if (auto e = piece(head)) return e;
      if (entry.outcome.kind == Kind::failed) {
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
      return piece("</testcase>");
    }
    case Kind::timed_out:
      head += '>';
      if (auto e = piece(head)) return e;
      if (auto e = piece("<failure type=\"timeout\"/>")) return e;
      return piece("</testcase>");
    case Kind::ignored: break;
  }
  return std::nullopt;
}

IoStatus JunitReporter::merged_timing_report(double, double) { return std::nullopt; }

}  // namespace runner
