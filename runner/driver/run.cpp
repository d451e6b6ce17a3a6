#include "runner/driver/run.hpp"

#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/crash.hpp"
#include "platform/fs.hpp"
#include "runner/driver/descriptor_capture.hpp"
#include "runner/driver/early_end.hpp"
#include "runner/driver/failure_record.hpp"
#include "runner/driver/history_order.hpp"
#include "runner/driver/isolation.hpp"
#include "runner/driver/process_guard.hpp"
#include "runner/driver/selection.hpp"
#include "runner/driver/sharding.hpp"
#include "runner/driver/shuffle.hpp"
#include "runner/driver/thread_count.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/driver/worker.hpp"
#include "runner/failure.hpp"
#include "runner/history/history_file.hpp"
#include "runner/model/log_line.hpp"
#include "runner/model/sections.hpp"

namespace runner {

using detail::Finished;
using detail::RunShared;
using detail::WorkerTask;

namespace {

std::string_view kind_word(const TestEntry& entry) { return entry.fn.is_benchmark() ? "benchmark" : "test"; }

std::optional<platform::OutputFile> no_log() { return std::nullopt; }

platform::Result<std::optional<platform::OutputFile>> open_log(const RunOptions& options) {
  if (!options.logfile) return no_log();
  auto file = platform::OutputFile::create(*options.logfile);
  if (!file) return std::move(file).error();
  return std::optional<platform::OutputFile>(std::move(file).value());
}

std::uint64_t seed_from_clock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanos < 0) {
    fail("Failed to get system time: SystemTimeError { before the epoch by: " + std::to_string(-nanos) + "ns }");
  }
  return static_cast<std::uint64_t>(nanos);
}

std::string spawn_error_text(const std::system_error& error) {
  return error.code().message() + " (os error " + std::to_string(error.code().value()) + ")";
}

// The history of runs never stops a run: what it cannot read or write is a warning.
void warn_unwritable(const HistoryFile& history, const platform::IoStatus& status) {
  if (status) detail::write_direct(platform::StdStream::err, unwritable_history_warning(history.path(), *status));
}

// Read, then published again merged before any test finishes.
HistoryFile open_history(const std::string& path) {
  HistoryFile history = HistoryFile::open(path);
  if (history.unreadable()) detail::write_direct(platform::StdStream::err, unreadable_history_warning(path));
  warn_unwritable(history, history.start());
  return history;
}

// The driver's side of one run: it alone touches the reporter, the log file and the tally.
class Run {
 public:
  Run(const RunOptions& options, const DriverConfig& config, Reporter& reporter, platform::OutputFile* log,
      HistoryFile* history, std::shared_ptr<RunShared> shared)
      : options_(options), config_(config), reporter_(reporter), log_(log), history_(history),
        shared_(std::move(shared)), threads_(shared_->entries.size()), lent_stacks_(shared_->entries.size()),
        started_at_(shared_->entries.size()), limit_at_(shared_->entries.size()), attempt_(shared_->entries.size()),
        earlier_(shared_->entries.size()) {}

  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Workers still running when the run ends (fail-fast, an output error, a fatal failure) are
  // abandoned: they hold their own share of what they use and end on their own.
  ~Run() {
    for (std::size_t index = 0; index < threads_.size(); ++index) {
      if (!threads_[index].joinable()) continue;
      threads_[index].detach();
      platform::CrashStacks::abandon(lent_stacks_[index]);
    }
  }

  RunTally tally;

  // Both loops answer the first output error; `stopped_` tells whether fail-fast or a time limit
  // ended them.
  platform::IoStatus one_thread_loop(const std::vector<std::size_t>& list, bool force_ignore) {
    for (std::size_t index : list) {
      if (auto error = reporter_.test_start(desc(index))) return error;
      start(index, force_ignore);
      std::optional<Finished> finished;
      do {
        if (limit_at_[index]) {
          finished = shared_->channel.receive_until(*limit_at_[index]);
          if (!finished) return stop_at_time_limit({index});
        } else {
          finished = shared_->channel.receive();
        }
        if (finished->interrupt) return stop_at_interrupt(*finished->interrupt, {index});
        join(*finished);
      } while (retried(*finished, force_ignore));
      if (auto error = record(std::move(*finished))) return error;
      if (stopped_) break;
    }
    return std::nullopt;
  }

  platform::IoStatus several_threads_loop(const std::vector<std::size_t>& list, std::uint64_t thread_count,
                                          bool force_ignore) {
    // A deadline belongs to one attempt of its test: a retry's start makes the earlier one stale.
    struct Deadline {
      std::size_t index;
      std::chrono::steady_clock::time_point at;
      std::uint64_t attempt;
    };
    std::vector<bool> running(shared_->entries.size(), false);
    std::deque<Deadline> warnings;
    // Every limit is the same time after a start: in start order, the earliest comes first.
    std::deque<Deadline> limits;
    const auto live = [&](const Deadline& d) { return running[d.index] && attempt_[d.index] == d.attempt; };
    const auto watch = [&](std::size_t index, std::chrono::steady_clock::time_point warn_at) {
      running[index] = true;
      warnings.push_back({index, warn_at, attempt_[index]});
      if (limit_at_[index]) limits.push_back({index, *limit_at_[index], attempt_[index]});
    };
    std::size_t next = 0;
    std::uint64_t pending = 0;
    while (pending > 0 || next < list.size()) {
      while (pending < thread_count && next < list.size()) {
        const std::size_t index = list[next++];
        const auto deadline = std::chrono::steady_clock::now() + config_.warning_period;
        if (auto error = reporter_.test_start(desc(index))) return error;
        start(index, force_ignore);
        watch(index, deadline);
        ++pending;
      }

      std::optional<Finished> finished;
      while (!finished) {
        while (!limits.empty() && !live(limits.front())) limits.pop_front();
        if (warnings.empty() && limits.empty()) {
          finished = shared_->channel.receive();
          break;
        }
        auto wake = warnings.empty() ? limits.front().at : warnings.front().at;
        if (!limits.empty() && limits.front().at < wake) wake = limits.front().at;
        finished = shared_->channel.receive_until(wake);
        const auto now = std::chrono::steady_clock::now();
        while (!warnings.empty() && warnings.front().at <= now) {
          const Deadline warning = warnings.front();
          const std::size_t index = warning.index;
          warnings.pop_front();
          if (live(warning)) {
            if (auto error = reporter_.timeout_warning(desc(index))) return error;
          }
        }
        if (!finished && !limits.empty() && limits.front().at <= now) {
          std::vector<std::size_t> expired;
          for (const Deadline& limit : limits) {
            if (limit.at <= now && live(limit)) expired.push_back(limit.index);
          }
          return stop_at_time_limit(expired);
        }
      }

      if (finished->interrupt) {
        std::vector<std::size_t> cut_short;
        for (std::size_t index = 0; index < running.size(); ++index) {
          if (running[index]) cut_short.push_back(index);
        }
        return stop_at_interrupt(*finished->interrupt, cut_short);
      }
      running[finished->index] = false;
      join(*finished);
      if (retried(*finished, force_ignore)) {
        watch(finished->index, std::chrono::steady_clock::now() + config_.warning_period);
        continue;
      }
      if (auto error = record(std::move(*finished))) return error;
      --pending;
      if (stopped_) break;
    }
    return std::nullopt;
  }

  bool stopped() const noexcept { return stopped_; }
  bool stopped_by_time_limit() const noexcept { return stopped_by_time_limit_; }
  const std::optional<std::string>& interrupted_by() const noexcept { return tally.interrupted_by; }

 private:
  const TestDescriptor& desc(std::size_t index) const { return shared_->entries[index].desc; }

  // Zero for a test that never started a thread (an ignored one whose record is on its way).
  Duration running_for(std::size_t index) const {
    if (started_at_[index] == std::chrono::steady_clock::time_point{}) return Duration::zero();
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - started_at_[index]);
  }

  // Tests still running past their time limit in this process: a thread cannot be stopped, so
  // the run ends with them reported as timed out, with what they wrote so far.
  platform::IoStatus stop_at_time_limit(const std::vector<std::size_t>& expired) {
    for (std::size_t index : expired) {
      Finished finished;
      finished.index = index;
      finished.outcome.kind = TestOutcome::Kind::timed_out;
      finished.took = running_for(index);
      if (shared_->time_limits) finished.exec_time = finished.took;
      if (const auto& buffer = shared_->captures[index]) finished.captured = detail::snapshot_capture(*buffer);
      finished.captured += "\nerror: the test was still running after its time limit of " +
                           std::to_string(*options_.test_timeout_ms) +
                           " ms (INTAKE_TEST_TIMEOUT); a test cannot be stopped inside the process, so the run "
                           "ends here (INTAKE_TEST_ISOLATE=1 stops only the test)\n";
      if (auto error = record(std::move(finished))) return error;
    }
    stopped_ = true;
    stopped_by_time_limit_ = true;
    return std::nullopt;
  }

  // An interrupt ends the run: the tests still running are failures cut short (with what they
  // wrote so far), and the run finishes its report before the process ends by the signal.
  platform::IoStatus stop_at_interrupt(const std::string& signal_name, const std::vector<std::size_t>& cut_short) {
    tally.interrupted_by = signal_name;
    for (std::size_t index : cut_short) {
      Finished finished;
      finished.index = index;
      finished.outcome.kind = TestOutcome::Kind::failed;
      finished.outcome.interrupted = true;
      finished.took = running_for(index);
      if (shared_->time_limits) finished.exec_time = finished.took;
      if (const auto& buffer = shared_->captures[index]) finished.captured = detail::snapshot_capture(*buffer);
      finished.captured += "\nerror: the test was still running when the run was interrupted by " + signal_name + "\n";
      if (auto error = record(std::move(finished))) return error;
    }
    stopped_ = true;
    return std::nullopt;
  }

  // Starting one test: an ignored record at once, a benchmark measured here, any
  // other test on a fresh thread of its own.
  void start(std::size_t index, bool force_ignore) {
    const TestEntry& entry = shared_->entries[index];
    ++attempt_[index];
    if (force_ignore || entry.desc.ignore) {
      Finished ignored;
      ignored.index = index;
      ignored.outcome.kind = TestOutcome::Kind::ignored;
      shared_->channel.send(std::move(ignored));
      return;
    }
    if (entry.fn.is_benchmark()) {
      shared_->channel.send(detail::run_benchmark_here(*shared_, index));
      return;
    }
    started_at_[index] = std::chrono::steady_clock::now();
    // Isolated too: the child's output goes into it as it is read, so an interrupt of the run
    // reports what the test wrote so far.
    if (shared_->capture) shared_->captures[index] = std::make_shared<detail::CaptureBuffer>();
    if (!shared_->isolation) shared_->records[index] = std::make_shared<detail::FailureRecord>();
    // Isolated, the child's own time limit stops it; here only the run can stop.
    if (options_.test_timeout_ms && !shared_->isolation) {
      limit_at_[index] = started_at_[index] + std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
                                                  std::min<std::uint64_t>(*options_.test_timeout_ms, 1ULL << 40)));
    }
    try {
      WorkerTask task{shared_, index, crash_stacks_.lend()};
      lent_stacks_[index] = task.crash_stack;
      threads_[index] =
          config_.start_thread != nullptr ? config_.start_thread(std::move(task)) : std::thread(std::move(task));
    } catch (const std::system_error& error) {
      crash_stacks_.give_back(std::exchange(lent_stacks_[index], nullptr));
      if (error.code() != std::errc::resource_unavailable_try_again) {
        fail("failed to spawn thread to run test: " + spawn_error_text(error));
      }
      // Out of threads for now: the test runs here instead, under the driver's own name.
      limit_at_[index].reset();
      shared_->channel.send(shared_->isolation ? detail::run_test_in_child(*shared_, index)
                                               : detail::run_test_here(*shared_, index));
    }
  }

  // The worker has ended: what the driver lent it and made for it is the driver's again.
  void join(Finished& finished) {
    std::thread& thread = threads_[finished.index];
    if (thread.joinable()) thread.join();
    crash_stacks_.give_back(std::exchange(lent_stacks_[finished.index], nullptr));
    shared_->records[finished.index].reset();
  }

  // A failed attempt with retries left: its section is kept for the report and the test starts
  // again the way it ran (a fresh thread, or a fresh process when isolated). The old attempt's
  // thread is joined already.
  bool retried(Finished& finished, bool force_ignore) {
    const std::size_t index = finished.index;
    if (!finished.outcome.is_failure() || attempt_[index] > options_.retries) return false;
    std::string& earlier = earlier_[index];
    earlier +=
        "---- attempt " + std::to_string(attempt_[index]) + " of " + std::to_string(options_.retries + 1) + " ----\n";
    earlier += finished.captured;
    if (finished.outcome.kind == TestOutcome::Kind::failed_with_message) {
      append_outcome_note(earlier, finished.outcome.message);
    }
    if (!earlier.empty() && earlier.back() != '\n') earlier += '\n';
    start(index, force_ignore);
    return true;
  }

  // A test that ran more than once says which attempt decided it; a failure also says so in
  // its output, after the last attempt's own.
  void mark_attempts(Finished& finished) {
    const std::uint64_t attempt = attempt_[finished.index];
    if (attempt <= 1) return;
    finished.outcome.attempt = attempt;
    finished.outcome.attempts = options_.retries + 1;
    finished.outcome.earlier_attempts = std::move(earlier_[finished.index]);
    if (finished.outcome.is_failure()) {
      if (!finished.captured.empty() && finished.captured.back() != '\n') finished.captured += '\n';
      finished.captured += "note: " + std::to_string(attempt) + " of " + std::to_string(options_.retries + 1) +
                           " attempts failed (INTAKE_TEST_RETRIES=" + std::to_string(options_.retries) + ")\n";
    }
  }

  // Recording a result: the log line, the history, the reporter, then the tally.
  platform::IoStatus record(Finished&& finished) {
    const TestDescriptor& d = desc(finished.index);
    mark_attempts(finished);
    if (log_ != nullptr) {
      if (auto error = log_->write(result_log_line(d, finished.outcome, finished.exec_time))) return error;
    }
    // A test that ran, whatever ended it; a measured benchmark's figures are not a verdict.
    if (history_ != nullptr && finished.outcome.kind != TestOutcome::Kind::ignored &&
        !shared_->entries[finished.index].fn.is_benchmark()) {
      warn_unwritable(*history_, history_->record(d.name, finished.outcome.is_failure(), finished.took));
    }
    // Kept, as the failures section will show it, for an early end before the report is done
    // (the note of a failed-with-message outcome joins the output only below).
    if (finished.outcome.is_failure()) {
      detail::remember_failure(d.name, finished.captured,
                               finished.outcome.kind == TestOutcome::Kind::failed_with_message
                                   ? std::optional<std::string_view>(finished.outcome.message)
                                   : std::nullopt);
    }
    if (auto error =
            reporter_.test_result_handing_over(d, finished.outcome, finished.exec_time, finished.captured, tally)) {
      return error;
    }
    switch (finished.outcome.kind) {
      case TestOutcome::Kind::ok:
        ++tally.passed;
        tally.successes.push_back({d, std::move(finished.captured)});
        break;
      case TestOutcome::Kind::failed:
        ++tally.failed;
        if (finished.outcome.interrupted) ++tally.interrupted;
        tally.failures.push_back({d, std::move(finished.captured)});
        break;
      case TestOutcome::Kind::failed_with_message:
        ++tally.failed;
        append_outcome_note(finished.captured, finished.outcome.message);
        tally.failures.push_back({d, std::move(finished.captured)});
        break;
      case TestOutcome::Kind::ignored:
        ++tally.ignored;
        tally.ignored_list.push_back({d, std::move(finished.captured)});
        break;
      case TestOutcome::Kind::measured:
        ++tally.measured;
        tally.metrics[d.name] = finished.outcome.bench;
        break;
      case TestOutcome::Kind::timed_out:
        ++tally.failed;
        tally.time_limit_failures.push_back({d, std::move(finished.captured)});
        break;
    }
    if (options_.fail_fast && finished.outcome.is_failure()) stopped_ = true;
    return std::nullopt;
  }

  const RunOptions& options_;
  const DriverConfig& config_;
  Reporter& reporter_;
  platform::OutputFile* log_;
  HistoryFile* history_;  // null without a history of runs
  std::shared_ptr<RunShared> shared_;
  std::vector<std::thread> threads_;  // by index; empty for tests that had no thread
  // A worker's crash stack, lent by index and taken back when it is joined; an abandoned
  // worker keeps its own.
  platform::CrashStacks crash_stacks_;
  std::vector<void*> lent_stacks_;
  std::vector<std::chrono::steady_clock::time_point> started_at_;
  std::vector<std::optional<std::chrono::steady_clock::time_point>> limit_at_;
  std::vector<std::uint64_t> attempt_;  // by index: attempts started
  std::vector<std::string> earlier_;    // by index: what the failed attempts before the last left
  bool stopped_ = false;
  bool stopped_by_time_limit_ = false;
};

}  // namespace

platform::IoStatus list_tests(const RunOptions& options, const std::vector<TestEntry>& entries,
                              ReporterFactory& reporters) {
  std::unique_ptr<Reporter> reporter = reporters.listing_reporter(options.format);
  auto log = open_log(options);
  if (!log) return std::move(log).error();

  if (auto error = reporter->discovery_start()) return error;
  const std::vector<TestEntry> selected = select_tests(options, entries);
  ListingCounts counts;
  for (const TestEntry& entry : selected) {
    const std::string_view kind = kind_word(entry);
    ++(entry.fn.is_benchmark() ? counts.benchmarks : counts.tests);
    if (entry.desc.ignore) ++counts.ignored;
    if (auto error = reporter->test_discovered(entry.desc, kind)) return error;
    if (log.value()) {
      if (auto error = log.value()->write(listing_log_line(kind, entry.desc))) return error;
    }
  }
  return reporter->discovery_finish(counts);
}

platform::Result<bool> run_tests(const RunOptions& options, std::vector<TestEntry> entries,
                                 const DriverConfig& config) {
  // The reporter; the parallel flag needs the thread count already.
  const std::uint64_t thread_count = run_thread_count(options, config.environment);
  const std::optional<Shard> shard = shard_from(config.environment);
  ReporterSettings settings;
  settings.parallel = thread_count >= 2;
  settings.name_column = name_column(entries);
  settings.time_limits = options.time_limits;
  std::unique_ptr<Reporter> reporter = config.reporters->run_reporter(options, settings);

  // The log file, before anything is written.
  auto log = open_log(options);
  if (!log) return std::move(log).error();

  // The start instant and the selection, then this process's shard of it, then the last
  // failures of it when only those are asked for.
  const auto start_instant = std::chrono::steady_clock::now();
  std::optional<HistoryFile> history;
  if (options.history) history.emplace(open_history(*options.history));
  auto shared = std::make_shared<RunShared>();
  const std::size_t table_size = entries.size();
  shared->entries = select_tests(options, std::move(entries));
  if (shard) keep_shard(shared->entries, *shard);
  if (history && options.last_failed == LastFailed::only &&
      !keep_last_failures(shared->entries, history->records(), options.run_benchmarks)) {
    detail::write_direct(platform::StdStream::err, none_failed_last_time_note);
  }
  const std::size_t kept_count = shared->entries.size();
  // Repeats run as entries of their own, round after round, so that each run has its own
  // thread, capture and result.
  if (options.repeat > 1) {
    shared->entries.reserve(kept_count * options.repeat);
    for (std::uint64_t round = 1; round < options.repeat; ++round) {
      for (std::size_t index = 0; index < kept_count; ++index) shared->entries.push_back(shared->entries[index]);
    }
  }
  shared->capture = !options.no_capture;
  shared->time_limits = options.time_limits;
  const std::size_t selected_count = shared->entries.size();
  // Only a test can take the report with it: a run that selects none goes without the guard
  // and its helpers (capture's reader, the interrupt thread, the watch), which cost more than
  // such a run does.
  std::optional<detail::ProcessGuard> guard;
  if (config.guard && selected_count > 0) guard.emplace(options);
  shared->captures.resize(selected_count);
  shared->records.resize(selected_count);
  // A run that never has two tests in flight (one thread, or one test, as CTest runs each)
  // keeps every test's output in the order written.
  if (thread_count == 1 || selected_count <= 1) {
    if (detail::DescriptorCapture* descriptors = detail::DescriptorCapture::active()) descriptors->keep_order();
  }
  if (options.isolate) shared->isolation = detail::Isolation::prepare(options, config.command_line);

  // Benchmarks become tests unless they are to be measured; fill rules; the two lists.
  std::vector<std::size_t> tests;
  std::vector<std::size_t> benchmarks;
  for (std::size_t index = 0; index < selected_count; ++index) {
    TestEntry& entry = shared->entries[index];
    if (!options.run_benchmarks) {
      if (entry.fn.kind == TestFn::Kind::static_bench) entry.fn.kind = TestFn::Kind::static_bench_as_test;
      if (entry.fn.kind == TestFn::Kind::dynamic_bench) entry.fn.kind = TestFn::Kind::dynamic_bench_as_test;
    }
    entry.desc.fill = entry.fn.is_benchmark() ? NameFill::right : NameFill::none;
    (entry.fn.is_benchmark() ? benchmarks : tests).push_back(index);
  }

  // What an early end names: the tests in flight at that moment and the failures known so far.
  shared->in_flight = std::make_unique<detail::InFlightTable>(selected_count);
  const detail::InFlightPublication in_flight(shared->entries.data(), *shared->in_flight, selected_count,
                                              shared->captures.data());
  detail::forget_failures();
  const detail::InterruptDesk interrupts(shared->channel);

  // A fresh tally, counting what the selection and the shard left out.
  Run run(options, config, *reporter, log.value() ? &*log.value() : nullptr, history ? &*history : nullptr, shared);
  run.tally.show_output = options.show_output;
  // Most tests pass: the list has room for all of them before the first starts, so it never
  // grows while tests run (each growth moves every entry so far onto fresh pages).
  run.tally.successes.reserve(selected_count);
  run.tally.filtered_out = table_size - kept_count;

  // The shuffle seed: the one given, or the clock's when only shuffling is asked for.
  std::optional<std::uint64_t> seed = options.shuffle_seed;
  if (!seed && options.shuffle) seed = seed_from_clock();

  // The announcement.
  run.tally.total = selected_count;
  if (auto error = reporter->run_start(selected_count, seed)) return *error;

  // The shuffle, or the history's order, round by round (the benchmark list keeps its order).
  if (seed) shuffle_tests(tests, shared->entries, *seed);
  if (history) order_by_history(tests, kept_count, shared->entries, options, history->records());

  // The test list, then the benchmarks one at a time.
  const bool force_ignore = !options.run_tests;
  platform::IoStatus error = thread_count == 1 ? run.one_thread_loop(tests, force_ignore)
                                               : run.several_threads_loop(tests, thread_count, force_ignore);
  if (error) return *error;
  if (options.run_benchmarks && !run.stopped()) {
    if (auto bench_error = run.one_thread_loop(benchmarks, false)) return *bench_error;
  }

  // Completion: the history whole, the elapsed time, then run finish, whose answer is the run's.
  if (history) warn_unwritable(*history, history->finish());
  run.tally.exec_time = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start_instant);
  run.tally.unowned_failures = detail::unowned_failures();
  auto finished = reporter->run_finish(run.tally);
  if (run.interrupted_by()) {
    // The interrupt ends the process by its signal once it hears the report is written.
    detail::interrupted_run_reported();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (run.stopped_by_time_limit()) {
    detail::write_early_end(detail::EarlyEnd::time_limit,
                            "a test ran past its time limit of " + std::to_string(*options.test_timeout_ms) + " ms");
    if (finished) return false;
  }
  return finished;
}

}  // namespace runner
