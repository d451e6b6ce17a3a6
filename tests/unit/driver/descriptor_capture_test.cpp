// Capture below the runtime's streams, and what an early end says about the run.

#include "runner/driver/descriptor_capture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "recording.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/in_flight.hpp"

namespace {

using driver_test::dynamic_entry;

#ifndef _WIN32
// Everything a test running alone writes lands in its capture in the order written, by every
// route: std::cout and std::cerr, printf, write(2) to both descriptors, a child's output, and
// 3 MiB in one write, more than the pipe holds, which must not stall the test while nobody
// else reads. Afterwards the real outputs are back.
TEST(DescriptorCapture, EveryRouteOfALoneTestLandsInItsCaptureInOrder) {
  const std::string big = std::string(3 << 20, 'x') + "\n";
  std::vector<runner::TestEntry> table = {dynamic_entry("raw_writer", [&]() -> runner::TestResult {
    std::printf("step 1\n");
    std::cout << "step 2\n";
    std::printf("step 3");
    std::cerr << " step 4\n";
    static_cast<void>(::write(1, "write to 1\n", 11));
    std::cout << "cout again\n";
    static_cast<void>(::write(2, "write to 2\n", 11));
    static_cast<void>(std::system("echo child line"));
    std::cout << "after the child\n";
    static_cast<void>(::write(1, big.data(), big.size()));
    std::printf("printf line\n");
    return std::nullopt;
  })};
  runner::detail::DescriptorCapture* capture = runner::detail::DescriptorCapture::start();
  ASSERT_NE(capture, nullptr);
  driver_test::RecordingFactory factory;
  runner::DriverConfig config;
  config.reporters = &factory;
  runner::RunOptions options;
  options.test_threads = 1;
  options.show_output = true;
  auto result = runner::run_tests(options, table, config);
  capture->stop();
  EXPECT_EQ(runner::detail::DescriptorCapture::active(), nullptr);
  delete capture;
  ASSERT_TRUE(result.ok());
  const auto& successes = factory.recording.finished_tally.successes;
  ASSERT_EQ(successes.size(), 1u);
  EXPECT_TRUE(successes[0].captured ==
              "step 1\nstep 2\nstep 3 step 4\nwrite to 1\ncout again\nwrite to 2\n"
              "child line\nafter the child\n" +
                  big + "printf line\n")
      << successes[0].captured.substr(0, 120);
}
#endif

// Every early end names the tests in flight in the same words; a crash and an interrupt then
// give the sections of the tests that had failed, as the failures section would show them.
TEST(EarlyEnd, NamesTheTestsInFlightAndTheKnownFailures) {
  std::vector<runner::TestEntry> entries = {dynamic_entry("first", {}), dynamic_entry("second", {}),
                                            dynamic_entry("third", {})};
  runner::detail::InFlightTable table(entries.size());
  using runner::detail::EarlyEnd;
  struct Case {
    const char* label;
    EarlyEnd end;
    std::vector<std::size_t> in_flight;
    std::vector<std::pair<std::string, std::string>> failures;
    std::string expected;
  };
  const std::string sections =
      "\nfailures:\n\n---- second stdout ----\nits output\n\n\nfailures:\n    second\n    quiet\n";
  const Case cases[] = {
      {"crash, nothing known",
       EarlyEnd::crash,
       {},
       {},
       "\nerror: the process crashed with SIGX (x) while no test was running\n"},
      {"crash, one in flight",
       EarlyEnd::crash,
       {1},
       {},
       "\nerror: the process crashed with SIGX (x) while running test second\n"},
      {"crash, two in flight, two failed",
       EarlyEnd::crash,
       {0, 2},
       {{"second", "its output\n"}, {"quiet", ""}},
       "\nerror: the process crashed with SIGX (x) while running tests first, third\n" + sections},
      {"interrupt, two in flight, two failed",
       EarlyEnd::interrupt,
       {2, 0},
       {{"second", "its output\n"}, {"quiet", ""}},
       "error: the run was interrupted by SIGX (x) while running tests first, third\n" + sections},
      {"early exit: no sections",
       EarlyEnd::early_exit,
       {1},
       {{"second", "its output\n"}},
       "error: the process was asked to exit before the run finished while running test second\n"},
      {"time limit: no sections",
       EarlyEnd::time_limit,
       {},
       {{"second", "its output\n"}},
       "error: the run was stopped: SIGX (x) while no test was running\n"},
      {"invalid UTF-8 shown as the report shows it",
       EarlyEnd::crash,
       {},
       {{"bytes",
         "a\xff"
         "b"}},
       "\nerror: the process crashed with SIGX (x) while no test was running\n\nfailures:\n\n"
       "---- bytes stdout ----\na\xef\xbf\xbd"
       "b\n\nfailures:\n    bytes\n"},
  };
  for (const Case& c : cases) {
    const runner::detail::InFlightPublication published(entries.data(), table, entries.size());
    runner::detail::forget_failures();
    {
      std::vector<std::unique_ptr<runner::detail::InFlightMark>> marks;
      for (std::size_t i : c.in_flight) {
        marks.push_back(std::make_unique<runner::detail::InFlightMark>(&table, i, entries[i].desc));
      }
      for (const auto& [name, captured] : c.failures) runner::detail::remember_failure(name, captured);
      EXPECT_EQ(runner::detail::early_end_text(c.end, "SIGX (x)"), c.expected) << c.label;
    }
    EXPECT_EQ(runner::detail::early_end_text(EarlyEnd::early_exit, ""),
              "error: the process was asked to exit before the run finished while no test was running\n")
        << c.label << ": the marks are gone";
  }
  runner::detail::forget_failures();
  // Without a publication (outside a run) nothing is named.
  EXPECT_EQ(runner::detail::early_end_text(EarlyEnd::crash, "SIGX (x)"),
            "\nerror: the process crashed with SIGX (x) while no test was running\n");
}

}  // namespace
