// The command-line parse on any argument vector and any values of the runner's environment
// settings: it always ends in one of its four outcomes, the same one twice running, and a
// record it gives keeps the invariants the driver relies on.
//
// Input: the first byte says which settings are set (bit i for settings[i]) and, with bit 7,
// that a program name is given; the fields that follow (see fuzz_support.hpp) are first the
// values of the set settings, in order, then the program name when given, then the arguments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.hpp"
#include "runner/cli/parse.hpp"

namespace {

constexpr const char* settings[] = {
    "INTAKE_TEST_NOCAPTURE",   "INTAKE_TEST_SHUFFLE",       "INTAKE_TEST_SHUFFLE_SEED",
    "INTAKE_TEST_TIME_UNIT",   "INTAKE_TEST_TIME_INTEGRATION", "INTAKE_TEST_TIME_DOCTEST",
    "INTAKE_UNSTABLE_OPTIONS",
};

void check_record(const runner::RunOptions& o, const std::vector<std::string>& args) {
  fuzz::check(!o.test_threads || *o.test_threads != 0, "test_threads is 0");
  if (o.time_limits) {
    for (const auto* t : {&o.time_limits->unit, &o.time_limits->integration, &o.time_limits->doctest}) {
      fuzz::check(t->warn <= t->critical, "warn above critical");
      fuzz::check(t->warn.count() >= 0, "negative threshold");
    }
  }
  fuzz::check(o.run_tests || o.run_benchmarks, "neither tests nor benchmarks run");
  // Every filter and skip value is an argument or the tail of one ("--skip=x").
  for (const auto* list : {&o.filters, &o.skip}) {
    for (const std::string& value : *list) {
      const bool found = std::any_of(args.begin() + 1, args.end(), [&](const std::string& a) {
        return a.size() >= value.size() && a.compare(a.size() - value.size(), value.size(), value) == 0;
      });
      fuzz::check(found, "a filter that is no argument", value);
    }
  }
  // "--" first: every later argument is a filter, in order, and nothing else is.
  if (args.size() > 1 && args[1] == "--") {
    fuzz::check(std::equal(o.filters.begin(), o.filters.end(), args.begin() + 2, args.end()),
                "arguments after a leading -- are not the filters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::uint8_t mask = fuzz::byte_at(in, 0);
  if (!in.empty()) in.remove_prefix(1);
  const std::vector<std::string_view> fields = fuzz::split_fields(in);

  std::size_t next = 0;
  for (std::size_t i = 0; i < std::size(settings); ++i) {
    if ((mask >> i & 1) != 0) {
      const std::string value(fuzz::field(fields, next++));
      // A value with a NUL byte cannot be set; what comes before it can.
      setenv(settings[i], value.c_str(), 1);
    } else {
      unsetenv(settings[i]);
    }
  }
  std::vector<std::string> args{"fuzz_suite"};
  if ((mask & 0x80) != 0) args[0] = std::string(fuzz::field(fields, next++));
  for (std::size_t i = next; i < fields.size(); ++i) args.emplace_back(fields[i]);

  const runner::ParseOutcome first = runner::parse_command_line(args);
  const runner::ParseOutcome again = runner::parse_command_line(args);
  fuzz::check(first == again, "the same command line parsed twice differs");

  if (const auto* parsed = std::get_if<runner::Parsed>(&first)) {
    check_record(parsed->options, args);
    fuzz::check(parsed->logfile_warning == parsed->options.logfile.has_value(), "logfile warning without logfile");
  } else if (const auto* help = std::get_if<runner::HelpRequested>(&first)) {
    fuzz::check(!help->text.empty() && help->text.back() == '\n', "help text without its final line feed");
    fuzz::check(help->text.find(args[0]) != std::string::npos, "help text without the program's name");
  } else if (const auto* error = std::get_if<runner::ParseError>(&first)) {
    fuzz::check(!error->message.empty(), "empty parse error");
  } else {
    fuzz::check(!std::get<runner::FatalSetting>(first).message.empty(), "empty fatal message");
  }
  return 0;
}
