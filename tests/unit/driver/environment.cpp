// Process-wide set-up for the driver's tests: output routing as the main routine installs it,
// and the one report of the process that carries the back-trace note, checked and used up
// here so that every later report is compared without it.

#include <gtest/gtest.h>

#include <source_location>

#include "recording.hpp"
#include "runner/driver/output_routing.hpp"
#include "runner/driver/failure_report.hpp"
#include "runner/driver/thread_state.hpp"
#include "test_env.hpp"

namespace {

class DriverEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // For the whole process, as the reports below and every test's expect it.
    test_support::unset_env("INTAKE_BACKTRACE");
    runner::detail::install_output_routing();

    auto buffer = std::make_shared<runner::detail::CaptureBuffer>();
    runner::detail::adopt_capture(buffer);
    const auto where = std::source_location::current();
    runner::detail::write_failure_report("first", runner::detail::FailureSite::of(where));
    runner::detail::write_failure_report("second", runner::detail::FailureSite::of(where));
    runner::detail::adopt_capture(nullptr);

    const std::string at = std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
                           std::to_string(where.column());
    EXPECT_EQ(test_support::normalise(buffer->bytes),
              "\nthread 'main' (ID) panicked at " + at + ":\nfirst\n" +
                  "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n" +
                  "\nthread 'main' (ID) panicked at " + at + ":\nsecond\n");
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

}  // namespace
