/*
 * Runs small tables through run_tests and compares the order of reporter events, the final tally
 * and the log file with what is expected. run puts a recording factory into the configuration,
 * starts the run and returns a record with the result and the events. Bodies that need a certain
 * order hold themselves back on atomic flags, which on_event can set once a line is recorded. The
 * thread count chooses the path: with one thread a test's result comes before the next start, with
 * several the starts run ahead and results follow as they finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/tempdir.hpp"
#include "recording.hpp"
#include "runner/bench.hpp"
#include "runner/driver/worker.hpp"
#include "runner/failure.hpp"

namespace {

using driver_test::dynamic_entry;
using driver_test::intake_table;
using driver_test::pass;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;

// Keeps the factory beside the result, so its settings and final tally can still be read after the
// run. The false in result is overwritten by run.
struct RunRecord {
  platform::Result<bool> result = false;
  Events events;
  driver_test::RecordingFactory factory;
};

runner::RunOptions with_threads(std::uint64_t threads) {
  runner::RunOptions options;
  options.test_threads = threads;
  return options;
}

// Runs through the library API with a recording reporter.
std::unique_ptr<RunRecord> run(const runner::RunOptions& options, const std::vector<runner::TestEntry>& table,
                               runner::DriverConfig config = {},
                               std::function<void(driver_test::Recording&)> prepare = {}) {
  // Made on the heap because the configuration points at the factory inside it: the address stays
  // the same when the record is handed to the caller.
  auto record = std::make_unique<RunRecord>();
  // Hooks and fail_on have to be in place before the first event.
  if (prepare) prepare(record->factory.recording);
  config.reporters = &record->factory;
  record->result = runner::run_tests(options, table, config);
  // Reached only when run_tests returns. If it throws, the caller gets the exception and no
  // record.
  record->events = record->factory.recording.events;
  return record;
}

// Writes a location as file:line:column, the form the panic line uses, so the expected text
// follows the source when lines move.
std::string site(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

// Waits (briefly sleeping) until `flag` is set.
void await(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::sleep_for(1ms);
}

TEST(Run, OneThreadStartsEachTestAndReportsItBeforeTheNext) {
  auto table = intake_table();
  // Filled in by the body and read after the run, so the expected event names the very location
  // that was passed to fail.
  std::source_location where;
  table[1].fn.dynamic_test = [&]() -> runner::TestResult {
    std::cout << "before the check\n";
    where = std::source_location::current();
    runner::fail("boom", where);
  };
  // Writes to both streams: the captured text must hold them joined in the order written, hello
  // world.
  table[2].fn.dynamic_test = []() -> runner::TestResult {
    std::cout << "hello ";
    std::cerr << "world\n";
    return std::nullopt;
  };
  auto record = run(with_threads(1), table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_FALSE(record->result.value());
  EXPECT_EQ(record->events,
            (Events{"run_start 3 seed=-",
                    "test_start message_file_body_accepted",
                    "test_result message_file_body_accepted ok time=no captured= before=0/0/0",
                    "test_start positional_mangled_body_rejected",
                    "test_result positional_mangled_body_rejected failed time=no captured=before the check\n"
                    "\nthread 'positional_mangled_body_rejected' (ID) panicked at " +
                        site(where) + ":\nboom\n before=1/0/0",
                    "test_start stdin_body_accepted",
                    "test_result stdin_body_accepted ok time=no captured=hello world\n before=1/1/0",
                    "run_finish total=3 passed=2 failed=1 ignored=0 filtered_out=0 exec_time=yes "
                    "successes=[message_file_body_accepted,stdin_body_accepted] "
                    "failures=[positional_mangled_body_rejected] time_limit_failures=[] ignored_list=[]"}));
  EXPECT_FALSE(record->factory.settings.parallel);
  // 19 is the length of stdin_body_accepted, the last name in the table, not of the longest, which
  // has 32 characters. None of these entries is filled on the right.
  EXPECT_EQ(record->factory.settings.name_column, 19u);
  // The tally keeps the captured output with each result.
  EXPECT_EQ(record->factory.recording.finished_tally.successes[1].captured, "hello world\n");
}

TEST(Run, SeveralThreadsReportResultsInFinishingOrder) {
  // stdin finishes first; message waits until stdin's result is reported, positional until
  // message's is: the only possible finishing order is stdin, message, positional.
  std::atomic<bool> stdin_reported{false};
  // The chain needs all three tests running at once. With two threads the first two entries would
  // take both places and wait for a stdin test that never starts.
  std::atomic<bool> message_reported{false};
  auto table = intake_table();
  table[0].fn.dynamic_test = [&]() -> runner::TestResult {
    await(stdin_reported);
    return std::nullopt;
  };
  table[1].fn.dynamic_test = [&]() -> runner::TestResult {
    await(message_reported);
    return std::nullopt;
  };
  auto record = run(with_threads(3), table, {}, [&](driver_test::Recording& reporter) {
    // Called once the result line is stored, so a body let go here cannot report ahead of the line
    // it waited for.
    reporter.on_event = [&](const std::string& event) {
      if (event.rfind("test_result stdin_body_accepted", 0) == 0) stdin_reported = true;
      if (event.rfind("test_result message_file_body_accepted", 0) == 0) message_reported = true;
    };
  });
  ASSERT_TRUE(record->result.ok());
  EXPECT_TRUE(record->result.value());
  EXPECT_EQ(record->events,
            (Events{"run_start 3 seed=-",
                    "test_start message_file_body_accepted",
                    "test_start positional_mangled_body_rejected",
                    "test_start stdin_body_accepted",
                    "test_result stdin_body_accepted ok time=no captured= before=0/0/0",
                    "test_result message_file_body_accepted ok time=no captured= before=1/0/0",
                    "test_result positional_mangled_body_rejected ok time=no captured= before=2/0/0",
                    "run_finish total=3 passed=3 failed=0 ignored=0 filtered_out=0 exec_time=yes "
                    "successes=[stdin_body_accepted,message_file_body_accepted,positional_mangled_body_rejected] "
                    "failures=[] time_limit_failures=[] ignored_list=[]"}));
  EXPECT_TRUE(record->factory.settings.parallel);
}

TEST(Run, BenchWithoutTestIgnoresEveryTestWithoutRunningIt) {
  std::atomic<int> ran{0};
  auto table = intake_table();
  for (auto& entry : table) {
    entry.fn.dynamic_test = [&]() -> runner::TestResult {
      ++ran;
      return std::nullopt;
    };
  }
  auto options = with_threads(2);
  // Benchmarks alone are asked for and the table has none. The three tests are not filtered out
  // but reported as ignored: total=3, filtered_out=0.
  options.run_tests = false;
  options.run_benchmarks = true;
  auto record = run(options, table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_TRUE(record->result.value());
  EXPECT_EQ(ran.load(), 0);
  // At most two at a time: the third starts when the first result is taken.
  EXPECT_EQ(record->events,
            (Events{"run_start 3 seed=-",
                    "test_start message_file_body_accepted",
                    "test_start positional_mangled_body_rejected",
                    "test_result message_file_body_accepted ignored time=no captured= before=0/0/0",
                    "test_start stdin_body_accepted",
                    "test_result positional_mangled_body_rejected ignored time=no captured= before=0/0/1",
                    "test_result stdin_body_accepted ignored time=no captured= before=0/0/2",
                    "run_finish total=3 passed=0 failed=0 ignored=3 filtered_out=0 exec_time=yes successes=[] "
                    "failures=[] time_limit_failures=[] ignored_list=[message_file_body_accepted,"
                    "positional_mangled_body_rejected,stdin_body_accepted]"}));
}

// Prints once per call and outside iter, so the captured text is a single line however often the
// loop is repeated.
runner::TestResult summing_bench(runner::Bencher& bencher) {
  std::cout << "bench output\n";
  bencher.iter([] {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 64; ++i) sum += i * i;
    return sum;
  });
  return std::nullopt;
}

runner::TestEntry bench_entry() {
  runner::TestEntry entry = dynamic_entry("a_bench", pass);
  // Replaces the whole callable, so the pass body given above is never used; name, location and
  // category stay.
  entry.fn = runner::TestFn::of(&summing_bench);
  return entry;
}

TEST(Run, BenchmarksAreMeasuredAfterTheTestsWithRightFill) {
  auto table = intake_table();
  // Put first in the table, yet expected last in the events: measured benchmarks wait until the
  // tests are done.
  table.insert(table.begin(), bench_entry());
  auto options = with_threads(1);
  options.run_benchmarks = true;
  // An entry stays when one of the filters matches: stdin and bench take one each out of four,
  // which gives filtered_out=2.
  options.filters = {"stdin", "bench"};
  auto record = run(options, table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_EQ(record->events,
            (Events{"run_start 2 seed=-",
                    "test_start stdin_body_accepted",
                    "test_result stdin_body_accepted ok time=no captured= before=0/0/0",
                    "test_start a_bench fill=right",
                    "test_result a_bench measured time=no captured=bench output\n before=1/0/0",
                    "run_finish total=2 passed=1 failed=0 ignored=0 filtered_out=2 exec_time=yes "
                    "successes=[stdin_body_accepted] failures=[] time_limit_failures=[] ignored_list=[]"}));
  const auto& tally = record->factory.recording.finished_tally;
  // A measured benchmark is in total but not in passed, and in none of the name lists: total=2
  // here is one pass and one measurement.
  EXPECT_EQ(tally.measured, 1u);
  ASSERT_EQ(tally.metrics.count("a_bench"), 1u);
  EXPECT_GT(tally.metrics.at("a_bench").median.count(), 0);
  // The column counts the benchmark's name, over the whole table.
  EXPECT_EQ(record->factory.settings.name_column, 7u);
}

TEST(Run, BenchmarksRunOnceAsTestsWithoutBench) {
  auto table = intake_table();
  table.insert(table.begin(), bench_entry());
  // run_benchmarks is left unset, which makes the benchmark an ordinary test: it ends ok and not
  // measured, counts in passed, and starts without the right fill.
  auto options = with_threads(1);
  options.filters = {"bench"};
  auto record = run(options, table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_EQ(record->events,
            (Events{"run_start 1 seed=-",
                    "test_start a_bench",
                    "test_result a_bench ok time=no captured=bench output\n before=0/0/0",
                    "run_finish total=1 passed=1 failed=0 ignored=0 filtered_out=3 exec_time=yes "
                    "successes=[a_bench] failures=[] time_limit_failures=[] ignored_list=[]"}));
}

TEST(Run, IgnoredModes) {
  std::atomic<bool> ignored_ran{false};
  auto table = intake_table();
  table[1].desc.ignore = true;
  table[1].desc.ignore_message = "not today";
  table[1].fn.dynamic_test = [&]() -> runner::TestResult {
    ignored_ran = true;
    return std::nullopt;
  };

  // Normal: reported ignored, never run.
  auto normal = run(with_threads(1), table);
  EXPECT_FALSE(ignored_ran.load());
  // The second test's result is at index 4: run_start is 0, then each test has a start and a
  // result, so the first takes 1 and 2 and the second 3 and 4.
  EXPECT_EQ(normal->events[4], "test_result positional_mangled_body_rejected ignored time=no captured= before=1/0/0");

  // --ignored with nothing marked selects nothing at all.
  auto only = with_threads(1);
  only.ignored_mode = runner::IgnoredMode::only;
  auto none = run(only, intake_table());
  ASSERT_TRUE(none->result.ok());
  // An empty run is a success, and still reports run_start and run_finish.
  EXPECT_TRUE(none->result.value());
  EXPECT_EQ(none->events, (Events{"run_start 0 seed=-",
                                  "run_finish total=0 passed=0 failed=0 ignored=0 filtered_out=3 exec_time=yes "
                                  "successes=[] failures=[] time_limit_failures=[] ignored_list=[]"}));

  // --include-ignored runs it like any other test.
  auto include = with_threads(1);
  include.ignored_mode = runner::IgnoredMode::include;
  auto included = run(include, table);
  EXPECT_TRUE(ignored_ran.load());
  EXPECT_EQ(included->events[4], "test_result positional_mangled_body_rejected ok time=no captured= before=1/0/0");
}

TEST(Run, FiltersAndSkipShapeTheRun) {
  auto options = with_threads(1);
  options.skip = {"rejected"};
  auto record = run(options, intake_table());
  EXPECT_EQ(record->events,
            (Events{"run_start 2 seed=-",
                    "test_start message_file_body_accepted",
                    "test_result message_file_body_accepted ok time=no captured= before=0/0/0",
                    "test_start stdin_body_accepted",
                    "test_result stdin_body_accepted ok time=no captured= before=1/0/0",
                    "run_finish total=2 passed=2 failed=0 ignored=0 filtered_out=1 exec_time=yes "
                    "successes=[message_file_body_accepted,stdin_body_accepted] failures=[] "
                    "time_limit_failures=[] ignored_list=[]"}));
  // With exact, stdin no longer matches a part of stdin_body_accepted and nothing is selected; the
  // full name selects one.
  options.exact = true;
  options.filters = {"stdin"};
  options.skip.clear();
  EXPECT_EQ(run(options, intake_table())->events.front(), "run_start 0 seed=-");
  options.filters = {"stdin_body_accepted"};
  EXPECT_EQ(run(options, intake_table())->events.front(), "run_start 1 seed=-");
}

TEST(Run, FailFastOneThreadStartsNothingAfterTheFirstFailure) {
  std::atomic<int> later{0};
  auto table = intake_table();
  // A returned text is a failure, just as a call to fail is.
  table[0].fn.dynamic_test = []() -> runner::TestResult { return "returned an error"; };
  for (std::size_t i = 1; i < 3; ++i) {
    table[i].fn.dynamic_test = [&]() -> runner::TestResult {
      ++later;
      return std::nullopt;
    };
  }
  auto options = with_threads(1);
  options.fail_fast = true;
  auto record = run(options, table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_FALSE(record->result.value());
  EXPECT_EQ(later.load(), 0);
  // total stays 3, the number selected, though one test ran; the two never started are in no list
  // and not in filtered_out.
  EXPECT_EQ(record->events,
            (Events{"run_start 3 seed=-",
                    "test_start message_file_body_accepted",
                    // The returned text reaches the captured output, reported at the test's declaration.
                    "test_result message_file_body_accepted failed time=no captured=\nthread "
                    "'message_file_body_accepted' (ID) panicked at tests/driver_table.cpp:10:4:\nreturned an error\n"
                    " before=0/0/0",
                    "run_finish total=3 passed=0 failed=1 ignored=0 filtered_out=0 exec_time=yes successes=[] "
                    "failures=[message_file_body_accepted] time_limit_failures=[] ignored_list=[]"}));
}

TEST(Run, FailFastSeveralThreadsAbandonsRunningTests) {
  // The shared state outlives this test: the abandoned worker is still running when the run
  // returns, and ends later on its own.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Shared with the body by value, unlike third_ran below, which a body uses by reference and
  // which must not be touched once this test has returned.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> third_ran{false};
  auto table = intake_table();
  table[0].fn.dynamic_test = []() -> runner::TestResult { runner::fail("first fails"); };
  table[1].fn.dynamic_test = [release, ended]() -> runner::TestResult {
    await(*release);
    std::cout << "written after the run ended\n";
    *ended = true;
    return std::nullopt;
  };
  // Has to wait for a free place among two threads. The first free place comes with the failure,
  // which stops further starts.
  table[2].fn.dynamic_test = [&]() -> runner::TestResult {
    third_ran = true;
    return std::nullopt;
  };
  auto options = with_threads(2);
  options.fail_fast = true;
  auto record = run(options, table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_FALSE(record->result.value());
  // Two starts, but one result: the abandoned test has neither a result event nor a place in the
  // final lists.
  ASSERT_EQ(record->events.size(), 5u);
  EXPECT_EQ(record->events[0], "run_start 3 seed=-");
  EXPECT_EQ(record->events[1], "test_start message_file_body_accepted");
  EXPECT_EQ(record->events[2], "test_start positional_mangled_body_rejected");
  EXPECT_EQ(record->events[3].rfind("test_result message_file_body_accepted failed", 0), 0u);
  EXPECT_EQ(record->events[4],
            "run_finish total=3 passed=0 failed=1 ignored=0 filtered_out=0 exec_time=yes successes=[] "
            "failures=[message_file_body_accepted] time_limit_failures=[] ignored_list=[]");
  // Read before release is set. The worker cannot have ended yet, so the run must have returned
  // without waiting for it.
  EXPECT_FALSE(*ended);
  EXPECT_FALSE(third_ran.load());
  // The abandoned worker finishes into a channel nobody reads, and neither blocks nor crashes.
  record.reset();
  *release = true;
  await(*ended);
}

TEST(Run, TimeoutWarningOncePerSlowTestOnTheSeveralThreadsPath) {
  const auto period = 300ms;
  std::atomic<bool> warned{false};
  std::vector<runner::TestEntry> table = {
      dynamic_entry("fast", pass),
      dynamic_entry("slow",
                    [&]() -> runner::TestResult {
                      // Waits for the first warning and then sleeps 900ms, three periods in which
                      // another would come due. If no warning came, the test would hang here
                      // rather than fail.
                      await(warned);
                      // Long enough for a second warning, were one ever given.
                      std::this_thread::sleep_for(3 * period);
                      return std::nullopt;
                    }),
  };
  runner::DriverConfig config;
  config.warning_period = period;
  auto record = run(with_threads(2), table, config, [&](driver_test::Recording& reporter) {
    reporter.on_event = [&](const std::string& event) {
      if (event == "timeout_warning slow") warned = true;
    };
  });
  EXPECT_EQ(record->events,
            (Events{"run_start 2 seed=-", "test_start fast", "test_start slow",
                    "test_result fast ok time=no captured= before=0/0/0", "timeout_warning slow",
                    "test_result slow ok time=no captured= before=1/0/0",
                    "run_finish total=2 passed=2 failed=0 ignored=0 filtered_out=0 exec_time=yes "
                    "successes=[fast,slow] failures=[] time_limit_failures=[] ignored_list=[]"}));
}

TEST(Run, NoTimeoutWarningOnTheOneThreadPath) {
  const auto period = 50ms;
  std::vector<runner::TestEntry> table = {dynamic_entry("slow", [&]() -> runner::TestResult {
    // 200ms, four periods, so a warning had plenty of time to appear; the expected events hold
    // none.
    std::this_thread::sleep_for(4 * period);
    return std::nullopt;
  })};
  runner::DriverConfig config;
  config.warning_period = period;
  auto record = run(with_threads(1), table, config);
  EXPECT_EQ(record->events,
            (Events{"run_start 1 seed=-", "test_start slow", "test_result slow ok time=no captured= before=0/0/0",
                    "run_finish total=1 passed=1 failed=0 ignored=0 filtered_out=0 exec_time=yes "
                    "successes=[slow] failures=[] time_limit_failures=[] ignored_list=[]"}));
}

TEST(Run, ShuffleSeedOrdersTheTestList) {
  struct SeedCase {
    std::uint64_t seed;
    Events starts;
  };
  // The orders are fixed results of the shuffle for these seeds. A change to its random numbers or
  // to how it moves entries shows up here.
  const SeedCase cases[] = {
      {0, {"message_file_body_accepted", "stdin_body_accepted", "positional_mangled_body_rejected"}},
      {1, {"stdin_body_accepted", "message_file_body_accepted", "positional_mangled_body_rejected"}},
      {42, {"stdin_body_accepted", "positional_mangled_body_rejected", "message_file_body_accepted"}},
  };
  for (const SeedCase& c : cases) {
    auto options = with_threads(1);
    // The seed alone turns shuffling on; shuffle itself is not set.
    options.shuffle_seed = c.seed;
    auto record = run(options, intake_table());
    Events starts;
    for (const auto& event : record->events) {
      // test_start and its space are 11 characters, so the rest is the bare name.
      if (event.rfind("test_start ", 0) == 0) starts.push_back(event.substr(11));
    }
    EXPECT_EQ(record->events.front(), "run_start 3 seed=" + std::to_string(c.seed));
    EXPECT_EQ(starts, c.starts) << c.seed;
  }
}

TEST(Run, ShuffleWithoutSeedAnnouncesOneFromTheClock) {
  auto options = with_threads(1);
  options.shuffle = true;
  // Taken before the run, so a seed read from the clock in nanoseconds cannot be smaller as long
  // as the clock is not set back.
  const auto before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  auto record = run(options, intake_table());
  const std::string& announced = record->events.front();
  ASSERT_EQ(announced.rfind("run_start 3 seed=", 0), 0u);
  // The prefix checked above is 17 characters long; what follows is the seed. A missing seed shows
  // as - and makes stoull throw.
  const std::uint64_t seed = std::stoull(announced.substr(17));
  EXPECT_GE(seed, static_cast<std::uint64_t>(before));
}

TEST(Run, TimesOnlyWithTimeLimits) {
  auto options = with_threads(1);
  options.time_limits = runner::TimeLimits{};
  // dynamic_entry makes integration tests, so this pair applies. Zero puts any time at or above
  // the limit, yet the result stays ok while ensure_time is off.
  options.time_limits->integration = {0ns, 0ns};
  auto table = intake_table();
  table[2].desc.ignore = true;
  auto record = run(options, table);
  EXPECT_EQ(record->events[2], "test_result message_file_body_accepted ok time=yes captured= before=0/0/0");
  // An ignored test never has a time.
  EXPECT_EQ(record->events[6], "test_result stdin_body_accepted ignored time=no captured= before=2/0/0");

  // With ensure_time a critical time of 0 is always reached.
  options.time_limits->ensure_time = true;
  auto ensured = run(options, table);
  EXPECT_EQ(ensured->events[2], "test_result message_file_body_accepted timed-out time=yes captured= before=0/0/0");
  // Timed-out tests raise failed to 2 but are named in time_limit_failures, with failures empty;
  // the run's value is false all the same.
  EXPECT_EQ(ensured->events.back(),
            "run_finish total=3 passed=0 failed=2 ignored=1 filtered_out=0 exec_time=yes successes=[] failures=[] "
            "time_limit_failures=[message_file_body_accepted,positional_mangled_body_rejected] "
            "ignored_list=[stdin_body_accepted]");
  EXPECT_FALSE(ensured->result.value());
}

TEST(Run, ExpectedFailureNoteJoinsTheCapturedOutput) {
  auto table = intake_table();
  table[0].desc.expected_failure.kind = runner::ExpectedFailure::Kind::any;
  table[0].fn.dynamic_test = []() -> runner::TestResult {
    std::cout << "out\n";
    return std::nullopt;
  };
  auto options = with_threads(1);
  options.filters = {"message"};
  auto record = run(options, table);
  // The event carries the text as captured, and the reason stands in the outcome. The note joins
  // the output in the tally, not in what the reporter is given.
  EXPECT_EQ(record->events[2],
            "test_result message_file_body_accepted failed(test did not fail as expected) time=no captured=out\n "
            "before=0/0/0");
  const auto& failures = record->factory.recording.finished_tally.failures;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].captured, "out\nnote: test did not fail as expected");
}

// Takes the place of the thread starter in the configuration and reports that no thread is
// available for now, the error which lets the driver fall back to its own thread.
std::thread refuse_would_block(runner::detail::WorkerTask&&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// An error other than the one above, for which the driver does not fall back.
std::thread refuse_otherwise(runner::detail::WorkerTask&&) {
  throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
}

TEST(Run, WouldBlockRunsTheTestOnTheDriversThread) {
  std::thread::id ran_on;
  std::source_location where;
  std::vector<runner::TestEntry> table = {
      dynamic_entry("fails_here",
                    [&]() -> runner::TestResult {
                      ran_on = std::this_thread::get_id();
                      std::cout << "captured all the same\n";
                      where = std::source_location::current();
                      runner::fail("on the driver", where);
                    }),
      dynamic_entry("then_passes", pass),
  };
  runner::DriverConfig config;
  config.start_thread = &refuse_would_block;
  auto record = run(with_threads(2), table, config);
  // Two threads were allowed but none could be started, so the body ran on the thread that called
  // run.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  ASSERT_TRUE(record->result.ok());
  // Both starts still come before the first result, as they do with worker threads. The panic line
  // names the thread main, since the body did not get a thread with the test's name.
  EXPECT_EQ(record->events,
            (Events{"run_start 2 seed=-", "test_start fails_here", "test_start then_passes",
                    "test_result fails_here failed time=no captured=captured all the same\n\nthread 'main' (ID) "
                    "panicked at " +
                        site(where) + ":\non the driver\n before=0/0/0",
                    "test_result then_passes ok time=no captured= before=0/1/0",
                    "run_finish total=2 passed=1 failed=1 ignored=0 filtered_out=0 exec_time=yes "
                    "successes=[then_passes] failures=[fails_here] time_limit_failures=[] ignored_list=[]"}));
}

TEST(Run, AnyOtherRefusedThreadIsFatal) {
  runner::DriverConfig config;
  config.start_thread = &refuse_otherwise;
  // The refusal leaves run as an exception, not as a result with an error. FAIL returns from the
  // test, so it is not caught below.
  try {
    run(with_threads(2), intake_table(), config);
    FAIL() << "no fatal failure";
  } catch (const runner::TestFailure& failure) {
    // The system's text and number are asked for, not written out, since both depend on the
    // platform.
    const std::string expected = "failed to spawn thread to run test: " +
                                 std::make_error_code(std::errc::operation_not_permitted).message() + " (os error " +
                                 std::to_string(static_cast<int>(std::errc::operation_not_permitted)) + ")";
    EXPECT_EQ(failure.message(), expected);
  }
}

TEST(Run, OutputErrorEndsTheRunAtOnce) {
  auto record = run(with_threads(1), intake_table(), {}, [](driver_test::Recording& reporter) {
    // Prefix of the second test's result. add refuses that line, so the events end with the start
    // of that test: the third never starts and run_finish is not called.
    reporter.fail_on = "test_result positional";
  });
  ASSERT_FALSE(record->result.ok());
  EXPECT_EQ(record->result.error().kind, platform::ErrorKind::broken_pipe);
  EXPECT_EQ(record->events, (Events{"run_start 3 seed=-", "test_start message_file_body_accepted",
                                    "test_result message_file_body_accepted ok time=no captured= before=0/0/0",
                                    "test_start positional_mangled_body_rejected"}));
}

// A file that cannot be opened gives an empty text, so a missing log shows as a failed comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Run, LogFileHoldsOneLinePerResult) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.value().path() + "/run.log";
  {
    // The inner block closes the stream, so the old line is in the file before the run and would
    // show if the log were appended to.
    std::ofstream old(path);
    old << "left from an earlier run\n";
  }
  auto table = intake_table();
  table[1].fn.dynamic_test = []() -> runner::TestResult { return "error text"; };
  table[2].desc.ignore = true;
  auto options = with_threads(1);
  options.logfile = path;
  auto record = run(options, table);
  ASSERT_TRUE(record->result.ok());
  EXPECT_EQ(read_file(path),
            "ok message_file_body_accepted\nfailed positional_mangled_body_rejected\nignored stdin_body_accepted\n");
}

TEST(Run, LogFileThatCannotBeCreatedIsAnOutputErrorBeforeAnyReport) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  auto options = with_threads(1);
  // The directory named missing is not created, so opening the log fails with not_found.
  options.logfile = dir.value().path() + "/missing/run.log";
  auto record = run(options, intake_table());
  ASSERT_FALSE(record->result.ok());
  EXPECT_EQ(record->result.error().kind, platform::ErrorKind::not_found);
  // Not even run_start is there: the log is opened before the reporter is first called.
  EXPECT_TRUE(record->events.empty());
}

}  // namespace
