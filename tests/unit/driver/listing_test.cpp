/*
 * Compares what a listing sends to its reporter, and writes to the log file, with the full
 * expected text. Both cases read the factory's recording after list_tests returns, when the call's
 * error, if it gave one, is known as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/tempdir.hpp"
#include "recording.hpp"

namespace {

using Events = std::vector<std::string>;

// Gives TestFn::of a benchmark signature, which is what makes the entry list as benchmark.
runner::TestResult bench_body(runner::Bencher&) { return std::nullopt; }

TEST(Listing, ListsTheSelectedEntriesWithTheirKindsAndCounts) {
  auto table = driver_test::intake_table();
  runner::TestEntry bench = driver_test::dynamic_entry("zz_bench", driver_test::pass);
  bench.fn = runner::TestFn::of(&bench_body);
  // An ignored entry is still listed, and counts twice: benchmarks=1 and ignored=1.
  bench.desc.ignore = true;
  table.push_back(bench);

  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir.ok());
  runner::RunOptions options;
  options.skip = {"positional"};
  options.logfile = dir.value().path() + "/list.log";
  driver_test::RecordingFactory factory;
  EXPECT_FALSE(runner::list_tests(options, table, factory).has_value());
  EXPECT_EQ(factory.recording.events,
            (Events{"discovery_start", "test_discovered message_file_body_accepted test",
                    "test_discovered stdin_body_accepted test", "test_discovered zz_bench benchmark",
                    "discovery_finish tests=2 benchmarks=1 ignored=1"}));
  std::ifstream in(*options.logfile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "test message_file_body_accepted\ntest stdin_body_accepted\nbenchmark zz_bench\n");
}

TEST(Listing, FirstOutputErrorEndsIt) {
  driver_test::RecordingFactory factory;
  // The failing line is refused before it is recorded, so the events stop at the first entry and
  // no discovery_finish follows.
  factory.recording.fail_on = "test_discovered positional";
  auto error = runner::list_tests(runner::RunOptions{}, driver_test::intake_table(), factory);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(factory.recording.events,
            (Events{"discovery_start", "test_discovered message_file_body_accepted test"}));
}

}  // namespace
