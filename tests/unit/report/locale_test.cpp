// No number in any report follows the user's locale: every format gives the same bytes with a
// locale whose decimal separator is a comma.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comma_locale.hpp"
#include "report_support.hpp"
#include "runner/model/log_line.hpp"
#include "runner/entry/reporters.hpp"
#include "runner/model/seconds.hpp"

namespace {

using namespace report_test;
using runner::Duration;
using runner::ReportFormat;
using Kind = runner::TestOutcome::Kind;

// Every format over a run with times and large counts, plus the bare formatters.
std::string all_reports() {
  std::vector<Step> steps;
  for (int i = 0; i < 1200; ++i) {
    Step s = ok_step("t" + std::to_string(i));
    s.exec_time = Duration(1'234'567'891LL * (i % 7));
    steps.push_back(std::move(s));
  }
  Step failing = failed_step("f", "out\n");
  failing.exec_time = Duration(62'500'000);
  steps.push_back(failing);
  RunShape shape = with_elapsed(Duration(12'345'678'901'234LL));
  shape.shuffle_seed = 1'234'567'890'123ull;
  shape.filtered_out = 4321;

  std::string all;
  for (const ReportFormat format : {ReportFormat::pretty, ReportFormat::terse, ReportFormat::json,
                                    ReportFormat::junit}) {
    RecordingTerminal term;
    runner::ReporterSettings settings;
    settings.parallel = true;
    settings.time_limits = runner::TimeLimits{};
    const auto answer = drive_run(*runner::make_run_reporter(format, term, settings), steps, shape);
    EXPECT_TRUE(answer.ok());
    all += term.bytes;
  }
  for (const Step& s : steps) all += runner::result_log_line(s.desc, s.outcome, s.exec_time);
  all += runner::fixed_seconds(Duration(1'500'000), 3) + runner::shortest_seconds(Duration(1'500'000)) +
         runner::shortest_decimal(1e22) + runner::shortest_decimal(1.5e-7);
  return all;
}

TEST(Locale, ReportsAreTheSameWithACommaDecimalSeparator) {
  const std::string classic = all_reports();
  ASSERT_NE(classic.find("0.0625"), std::string::npos);  // the run does print fractions
  if (auto why = use_comma_locale()) GTEST_SKIP() << *why;
  const std::string comma = all_reports();
  use_classic_locale();
  EXPECT_TRUE(comma == classic) << "reports differ under a comma-separator locale";
}

}  // namespace
