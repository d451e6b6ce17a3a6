// Capture below the runtime's streams, and what a crash says about the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "recording.hpp"
#include "runner/driver/crash_report.hpp"
#include "runner/driver/descriptor_capture.hpp"

namespace {

using driver_test::dynamic_entry;

#ifndef _WIN32
// Raw writes of a test running alone land in its capture in their order: printf (held back
// by the C library until the test ends), write(2) to both descriptors, a child's output, and
// 3 MiB in one write, more than the pipe holds, which must not stall the test while nobody
// else reads. Afterwards the real outputs are back.
TEST(DescriptorCapture, RawWritesOfALoneTestLandInItsCapture) {
  const std::string big = std::string(3 << 20, 'x') + "\n";
  std::vector<runner::TestEntry> table = {dynamic_entry("raw_writer", [&]() -> runner::TestResult {
    static_cast<void>(::write(1, "write to 1\n", 11));
    static_cast<void>(::write(2, "write to 2\n", 11));
    static_cast<void>(std::system("echo child line"));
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
  EXPECT_TRUE(successes[0].captured == "write to 1\nwrite to 2\nchild line\n" + big + "printf line\n")
      << successes[0].captured.substr(0, 80);
}
#endif

// The crash notice: the crash, the tests running at that moment, then the sections of the
// tests that had failed, as the failures section would show them.
TEST(CrashReport, NamesTheRunningTestsAndTheKnownFailures) {
  std::vector<runner::TestEntry> entries = {dynamic_entry("first", {}), dynamic_entry("second", {}),
                                            dynamic_entry("third", {})};
  std::atomic<bool> running[3] = {false, false, false};
  struct Case {
    const char* label;
    std::vector<int> running;
    std::vector<std::pair<std::string, std::string>> failures;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing known", {}, {}, "\nerror: the process crashed with SIGX (x) while no test was running\n"},
      {"one running", {1}, {}, "\nerror: the process crashed with SIGX (x) while running test second\n"},
      {"two running, two failed",
       {0, 2},
       {{"second", "its output\n"}, {"quiet", ""}},
       "\nerror: the process crashed with SIGX (x) while running tests first, third\n\nfailures:\n\n"
       "---- second stdout ----\nits output\n\n\nfailures:\n    second\n    quiet\n"},
      {"invalid UTF-8 shown as the report shows it",
       {},
       {{"bytes", "a\xff" "b"}},
       "\nerror: the process crashed with SIGX (x) while no test was running\n\nfailures:\n\n"
       "---- bytes stdout ----\na\xef\xbf\xbd" "b\n\nfailures:\n    bytes\n"},
  };
  for (const Case& c : cases) {
    runner::detail::CrashWatch watch(entries.data(), running, entries.size());
    for (int i : c.running) running[i] = true;
    for (const auto& [name, captured] : c.failures) watch.add_failure(name, captured);
    EXPECT_EQ(runner::detail::crash_text("SIGX (x)"), c.expected) << c.label;
    EXPECT_EQ(runner::detail::running_tests_text(),
              c.running.empty() ? "" : c.running.size() == 1 ? ", while running test second"
                                                              : ", while running tests first, third")
        << c.label;
    for (auto& flag : running) flag = false;
  }
  // Without a watch (outside a run) nothing is named.
  EXPECT_EQ(runner::detail::crash_text("SIGX (x)"), "\nerror: the process crashed with SIGX (x) while no test was running\n");
}

}  // namespace
