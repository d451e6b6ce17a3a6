#pragma once
// Shared by the report tests: a terminal that records what a reporter does with it, a few
// descriptor and tally makers, and a way to feed a report through an external checker.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "runner/model/outcome.hpp"
#include "runner/model/reporter.hpp"
#include "runner/term/terminal.hpp"

namespace report_test {

using namespace std::chrono_literals;

// Records the bytes written and every call. `transcript` shows a colour change as "[c]" and a
// reset as "[/]" between the written bytes; `calls` holds one letter a call (W write, F flush,
// S set_foreground, R reset). It can be told to fail the n-th call.
class RecordingTerminal final : public runner::Terminal {
 public:
  std::string bytes;
  std::string transcript;
  std::string calls;
  std::vector<std::string> writes;
  std::optional<std::size_t> fail_at_call;  // 0-based index into calls

  platform::IoStatus write(std::string_view data) override {
    if (auto e = step('W')) return e;
    bytes += data;
    transcript += data;
    writes.emplace_back(data);
    return std::nullopt;
  }
  platform::IoStatus flush() override { return step('F'); }
  platform::Result<bool> set_foreground(runner::TermColor color) override {
    if (auto e = step('S')) return std::move(*e);
    transcript += "[" + std::to_string(color) + "]";
    return true;
  }
  platform::Result<bool> reset() override {
    if (auto e = step('R')) return std::move(*e);
    transcript += "[/]";
    return true;
  }

  // Every piece is a plain write (write, flush) or a coloured one (set, write, reset, flush).
  bool pieces_well_formed() const {
    for (std::size_t i = 0; i < calls.size();) {
      if (calls.compare(i, 2, "WF") == 0) {
        i += 2;
      } else if (calls.compare(i, 4, "SWRF") == 0) {
        i += 4;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  platform::IoStatus step(char call) {
    calls += call;
    if (fail_at_call && calls.size() - 1 == *fail_at_call) {
      return platform::IoError::custom(platform::ErrorKind::broken_pipe, "recorded failure");
    }
    return std::nullopt;
  }
};

inline runner::TestDescriptor integration_test(std::string name) {
  runner::TestDescriptor d;
  d.name = std::move(name);
  d.category = runner::Category::integration;
  d.source_path = "suite/tests/new_alarm_intake.cpp";
  return d;
}

inline runner::TestOutcome outcome(runner::TestOutcome::Kind kind, std::string message = {}) {
  runner::TestOutcome o;
  o.kind = kind;
  o.message = std::move(message);
  return o;
}

// A driver stand-in: counts results into the tally the way the run driver does.
class TallyKeeper {
 public:
  runner::RunTally tally;

  void record(const runner::TestDescriptor& desc, const runner::TestOutcome& o, std::string captured) {
    using Kind = runner::TestOutcome::Kind;
    ++tally.total;
    switch (o.kind) {
      case Kind::ok:
        ++tally.passed;
        tally.successes.push_back({desc, std::move(captured)});
        break;
      case Kind::failed:
        ++tally.failed;
        tally.failures.push_back({desc, std::move(captured)});
        break;
      case Kind::failed_with_message:
        ++tally.failed;
        tally.failures.push_back({desc, std::move(captured) + "note: " + o.message});
        break;
      case Kind::ignored:
        ++tally.ignored;
        tally.ignored_list.push_back({desc, std::move(captured)});
        break;
      case Kind::measured: ++tally.measured; break;
      case Kind::timed_out:
        ++tally.failed;
        tally.time_limit_failures.push_back({desc, std::move(captured)});
        break;
    }
  }
};

// The first of `candidates` that exists, else nullopt: a checker that is not installed skips
// its check, and so does a Windows build (under wine the host's programs are visible as files
// but cannot be started).
inline std::optional<std::string> find_tool(std::initializer_list<const char*> candidates) {
  if (!HOST_TOOLS) return std::nullopt;
  for (const char* path : candidates) {
    if (platform::is_regular_file(path)) return std::string(path);
  }
  return std::nullopt;
}

inline platform::Output run_tool(const std::string& program, std::vector<std::string> args, std::string input) {
  auto result = platform::Command(program).args(std::move(args)).stdin_bytes(std::move(input)).run();
  if (!result) {
    platform::Output failed;
    failed.status = platform::ExitStatus{999};
    failed.stderr_bytes = result.error().debug();
    return failed;
  }
  return std::move(result).value();
}

}  // namespace report_test

namespace report_test {

// One result as the driver hands it over.
struct Step {
  runner::TestDescriptor desc;
  runner::TestOutcome outcome;
  std::optional<runner::Duration> exec_time;
  std::string captured;
};

struct RunShape {
  std::optional<std::size_t> announced;  // default: the number of steps
  std::optional<std::uint64_t> shuffle_seed;
  std::size_t filtered_out = 0;
  bool show_output = false;
  runner::Duration elapsed = std::chrono::milliseconds(840);
};

inline RunShape with_elapsed(runner::Duration d) { RunShape s; s.elapsed = d; return s; }
inline RunShape announcing(std::size_t n) { RunShape s; s.announced = n; return s; }
inline RunShape filtering(std::size_t n) { RunShape s; s.filtered_out = n; return s; }
inline RunShape showing_output() { RunShape s; s.show_output = true; return s; }

// Drives a reporter through a whole run in the driver's order: run start, then test start and
// test result for each step, then run finish. Any error stops the run and is answered.
inline platform::Result<bool> drive_run(runner::Reporter& reporter, const std::vector<Step>& steps,
                                        const RunShape& shape = {}) {
  TallyKeeper keeper;
  keeper.tally.show_output = shape.show_output;
  keeper.tally.filtered_out = shape.filtered_out;
  const std::size_t announced = shape.announced.value_or(steps.size());
  if (auto e = reporter.run_start(announced, shape.shuffle_seed)) return std::move(*e);
  for (const Step& step : steps) {
    if (auto e = reporter.test_start(step.desc)) return std::move(*e);
    if (auto e = reporter.test_result(step.desc, step.outcome, step.exec_time, step.captured, keeper.tally)) {
      return std::move(*e);
    }
    keeper.record(step.desc, step.outcome, step.captured);
  }
  keeper.tally.total = announced;
  keeper.tally.exec_time = shape.elapsed;
  return reporter.run_finish(keeper.tally);
}

// Drives a listing: discovery start, one discovered call per entry, discovery finish.
inline platform::IoStatus drive_listing(runner::Reporter& reporter,
                                        const std::vector<std::pair<runner::TestDescriptor, std::string>>& entries) {
  if (auto e = reporter.discovery_start()) return e;
  runner::ListingCounts counts;
  for (const auto& [desc, kind] : entries) {
    (kind == "benchmark" ? counts.benchmarks : counts.tests) += 1;
    if (desc.ignore) ++counts.ignored;
    if (auto e = reporter.test_discovered(desc, kind)) return e;
  }
  return reporter.discovery_finish(counts);
}

inline Step ok_step(std::string name, std::string captured = {}) {
  return {integration_test(std::move(name)), outcome(runner::TestOutcome::Kind::ok), std::nullopt,
          std::move(captured)};
}
inline Step failed_step(std::string name, std::string captured = {}) {
  return {integration_test(std::move(name)), outcome(runner::TestOutcome::Kind::failed), std::nullopt,
          std::move(captured)};
}
inline Step ignored_step(std::string name, std::optional<std::string> message = std::nullopt) {
  Step s{integration_test(std::move(name)), outcome(runner::TestOutcome::Kind::ignored), std::nullopt, {}};
  s.desc.ignore = true;
  s.desc.ignore_message = std::move(message);
  return s;
}

}  // namespace report_test
