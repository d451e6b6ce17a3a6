/*
 * Runs small tables of tests through the driver and compares the text captured for each test with
 * what its body wrote. Text goes from the standard streams into the buffer of the running test,
 * reaches the recording reporter in the final tally, and is looked up here by test name. The cases
 * cover parallel tests, helper threads, failure reports and a run without capture. They rely on
 * the process-wide set-up having installed output routing and used up the one report that carries
 * the back-trace note.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "platform/thread.hpp"
#include "recording.hpp"
#include "runner/failure.hpp"
#include "runner/thread.hpp"

namespace {

using driver_test::dynamic_entry;
using namespace std::chrono_literals;

struct Captured {
  // Keyed by test name, so names within a table must differ or the later entry replaces the
  // earlier.
  std::map<std::string, std::string> by_name;
  bool passed = false;
};

// Runs the table on `threads` threads and collects each test's captured output, raw.
Captured run_capturing(const std::vector<runner::TestEntry>& table, std::uint64_t threads) {
  driver_test::RecordingFactory factory;
  runner::DriverConfig config;
  // The configuration keeps only a pointer, so the factory has to live until the run is over and
  // its tally has been read.
  config.reporters = &factory;
  runner::RunOptions options;
  options.test_threads = threads;
  auto result = runner::run_tests(options, table, config);
  Captured captured;
  // A run that ended in an error has no value to read and counts as not passed.
  captured.passed = result.ok() && result.value();
  const auto& tally = factory.recording.finished_tally;
  // Failed tests are collected as well, since their reports are part of the captured text.
  for (const auto* list : {&tally.successes, &tally.failures}) {
    for (const auto& item : *list) captured.by_name[item.desc.name] = item.captured;
  }
  return captured;
}

std::string lines(const std::string& tag, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += tag + " line " + std::to_string(i) + "\n";
  return text;
}

TEST(Capture, TestsWritingAtOnceEachGetOnlyTheirOwnText) {
  constexpr int count = 300;
  // Both start writing together. The wait is bounded and spins on an atomic: a test that had
  // to run alone must not hang the suite, and a blocking barrier has been seen to hang under
  // wine.
  std::atomic<int> arrived{0};
  auto writer = [&](std::string tag) {
    // The tag is copied because the returned body outlives writer's parameter; the counter is
    // shared by reference so that both bodies see each other arrive.
    return [&arrived, tag]() -> runner::TestResult {
      arrived.fetch_add(1);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (arrived.load() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      for (int i = 0; i < count; ++i) {
        // Alternating streams: both are routed into the same buffer, in writing order.
        (i % 2 == 0 ? std::cout : std::cerr) << tag << " line " << i << "\n";
      }
      return std::nullopt;
    };
  };
  // Two threads let both bodies be in flight together, which the wait above needs to end early.
  auto captured = run_capturing({dynamic_entry("left", writer("left")), dynamic_entry("right", writer("right"))}, 2);
  EXPECT_TRUE(captured.passed);
  // An exact match fails on a lost line, a wrong order or a line from the other test.
  EXPECT_EQ(captured.by_name["left"], lines("left", count));
  EXPECT_EQ(captured.by_name["right"], lines("right", count));
}

// The buffer is handed on from thread to thread: the helper gets it from the test, and the
// helper's child from the helper. Joining each thread at once fixes the order of the four lines.
TEST(Capture, AThreadStartedByATestWritesIntoItsBuffer) {
  auto table = std::vector<runner::TestEntry>{dynamic_entry("starts_a_thread", []() -> runner::TestResult {
    std::cout << "before\n";
    runner::spawn_thread([] {
      std::cout << "from the helper\n";
      runner::spawn_thread([] { std::clog << "from its child\n"; }).join();
    }).join();
    std::cout << "after\n";
    return std::nullopt;
  })};
  auto captured = run_capturing(table, 1);
  EXPECT_EQ(captured.by_name["starts_a_thread"], "before\nfrom the helper\nfrom its child\nafter\n");
}

// The helper waits for release, which is set only after the run has returned, so its text comes
// when the test is long finished. The flags are shared pointers because the detached thread needs
// its own hold on them. Waiting for done at the end keeps the late writes inside this test.
TEST(Capture, AHelperThreadOutlivingItsTestWritesSafelyIntoNothingShown) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto table = std::vector<runner::TestEntry>{dynamic_entry("leaves_a_thread", [release, done]() -> runner::TestResult {
    std::cout << "test text\n";
    runner::spawn_thread([release, done] {
      while (!release->load()) std::this_thread::sleep_for(1ms);
      for (int i = 0; i < 100; ++i) std::cout << "late text\n";
      *done = true;
    }).detach();
    return std::nullopt;
  })};
  auto captured = run_capturing(table, 1);
  EXPECT_EQ(captured.by_name["leaves_a_thread"], "test text\n");
  *release = true;
  while (!done->load()) std::this_thread::sleep_for(1ms);
}

TEST(Capture, FailureReportNamesTheTestAndItsThreadId) {
  std::uint64_t worker_id = 0;
  std::source_location where;
  auto table = std::vector<runner::TestEntry>{dynamic_entry("fails", [&]() -> runner::TestResult {
    std::cout << "some output";
    // Taken inside the body, because the report gives the id of the thread that runs the test.
    worker_id = platform::current_thread_id();
    where = std::source_location::current();
    runner::fail("expected 1\nfound 2", where);
  })};
  auto captured = run_capturing(table, 1);
  // The report begins with a line break of its own, which here ends the unfinished line "some
  // output".
  EXPECT_EQ(captured.by_name["fails"], "some output\nthread 'fails' (" + std::to_string(worker_id) + ") panicked at " +
                                           where.file_name() + ":" + std::to_string(where.line()) + ":" +
                                           std::to_string(where.column()) + ":\nexpected 1\nfound 2\n");
}

TEST(Capture, ALongReportStaysWhole) {
  const std::string message(2000, 'm');
  std::source_location where;
  auto table = std::vector<runner::TestEntry>{dynamic_entry("long", [&]() -> runner::TestResult {
    where = std::source_location::current();
    runner::fail(message, where);
  })};
  auto captured = run_capturing(table, 1);
  // Normalised text has ID in place of the thread's number, which differs from run to run.
  EXPECT_EQ(test_support::normalise(captured.by_name["long"]),
            "\nthread 'long' (ID) panicked at " + std::string(where.file_name()) + ":" +
                std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" + message + "\n");
}

// These exceptions carry no source location, so the report points to where the test was declared.
// A thrown int has no message either, and only its type is named.
TEST(Capture, OtherExceptionsFailTheTestAtItsDeclaration) {
  auto table = std::vector<runner::TestEntry>{
      dynamic_entry("throws_int", []() -> runner::TestResult { throw 7; }),
      dynamic_entry("throws_runtime_error", []() -> runner::TestResult { throw std::runtime_error("disk full"); }),
  };
  auto captured = run_capturing(table, 1);
  EXPECT_FALSE(captured.passed);
  EXPECT_EQ(test_support::normalise(captured.by_name["throws_int"]),
            "\nthread 'throws_int' (ID) panicked at tests/driver_table.cpp:10:4:\n"
            "non-standard exception of type int thrown\n");
  EXPECT_EQ(test_support::normalise(captured.by_name["throws_runtime_error"]),
            "\nthread 'throws_runtime_error' (ID) panicked at tests/driver_table.cpp:10:4:\n"
            "exception of type std::runtime_error thrown: disk full\n");
}

// The thread belongs to its test: it ends, the test goes on to its end and then fails.
TEST(Capture, AnExceptionLeavingAHelperThreadEndsThatThreadAndFailsItsTest) {
  std::source_location where;
  auto table = std::vector<runner::TestEntry>{dynamic_entry("helper_fails", [&]() -> runner::TestResult {
    where = std::source_location::current();
    // The failure ends the helper only: join returns as usual and the body carries on. The helper
    // has no name, hence '<unnamed>' in the report.
    runner::spawn_thread([&] { runner::fail("inside the helper", where); }).join();
    std::cout << "test goes on\n";
    return std::nullopt;
  })};
  auto captured = run_capturing(table, 1);
  // The body itself returned nullopt, so the failure can only have come from the helper.
  EXPECT_FALSE(captured.passed);
  EXPECT_EQ(test_support::normalise(captured.by_name["helper_fails"]),
            "\nthread '<unnamed>' (ID) panicked at " + std::string(where.file_name()) + ":" +
                std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                ":\ninside the helper\ntest goes on\n");
}

// Sets up the driver by hand because run_capturing has no way to pass no_capture.
TEST(Capture, NoCaptureLeavesTheBufferEmpty) {
  driver_test::RecordingFactory factory;
  runner::DriverConfig config;
  config.reporters = &factory;
  runner::RunOptions options;
  options.test_threads = 1;
  options.no_capture = true;
  // Written to the real standard error (where this test's own output goes).
  auto table = std::vector<runner::TestEntry>{dynamic_entry("uncaptured", []() -> runner::TestResult {
    std::cerr << "[uncaptured text on standard error]\n";
    return std::nullopt;
  })};
  auto result = runner::run_tests(options, table, config);
  // Stops the test here if the run ended in an error, before an event is read by index.
  ASSERT_TRUE(result.ok());
  // Nothing stands between "captured=" and the next field, so the buffer stayed empty although the
  // body wrote a line.
  EXPECT_EQ(factory.recording.events[2], "test_result uncaptured ok time=no captured= before=0/0/0");
}

}  // namespace
