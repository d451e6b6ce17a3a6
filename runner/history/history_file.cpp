/*
 * Keeps test results on disk across runs without letting a disk failure stop a run. Calls go
 * `open`, `start`, `record` for each finished test, then `finish`; `record` and `finish` do
 * nothing while no journal is open. `records_` holds what the next whole publishing writes, and
 * `stopped_` silences every later write.
 */
#include "runner/history/history_file.hpp"

#include <utility>

namespace runner {

HistoryFile HistoryFile::open(std::string path) {
  HistoryFile history(std::move(path));
  if (!platform::exists(history.path_)) return history;
  // A FIFO would block the read; a folder or a device is no history either.
  if (!platform::is_regular_file(history.path_)) {
    history.unreadable_ = true;
    history.not_a_file_ = true;
    return history;
  }
  auto text = platform::read_file(history.path_);
  if (!text) {
    // Gone between the look and the read: nothing there.
    history.unreadable_ = text.error().kind != platform::ErrorKind::not_found;
    return history;
  }
  if (std::optional<HistoryRecords> records = read_history_text(text.value())) {
    history.records_ = std::move(*records);
  } else {
    history.unreadable_ = true;
  }
  return history;
}

// Passes the status through unchanged, so callers can return it directly on success and failure
// alike. Since later calls then return no error, a failure is reported once.
platform::IoStatus HistoryFile::stop_on(platform::IoStatus status) {
  if (status) {
    stopped_ = true;
    journal_.reset();
  }
  return status;
}

platform::IoStatus HistoryFile::start() {
  if (stopped_) return std::nullopt;
  if (not_a_file_) return stop_on(platform::IoError::custom(platform::ErrorKind::invalid_input, "not a regular file"));
  // Publishing comes before the append: it drops a half-written last line that a new record would
  // otherwise be joined to, and the journal must open the file the rename put in place.
  if (auto error = platform::publish_file(path_, history_text(records_))) return stop_on(std::move(error));
  auto journal = platform::OutputFile::append(path_);
  if (!journal) return stop_on(std::move(journal).error());
  journal_.emplace(std::move(journal).value());
  return std::nullopt;
}

platform::IoStatus HistoryFile::record(std::string_view name, bool failed, Duration took) {
  if (stopped_ || !journal_) return std::nullopt;
  std::string key(name);
  if (failed) {
    // Only this run's failures count: a test that failed last time and passes now is written as
    // passed. Failing in 80 ms and then passing in 50 ms within one run gives failed, 50 ms.
    failed_this_run_.insert(key);
  } else if (failed_this_run_.count(key) != 0) {
    failed = true;
  }
  const TestRecord record{failed, took};
  const std::string line = history_line(name, record);
  records_.insert_or_assign(std::move(key), record);
  return stop_on(journal_->write(line));
}

platform::IoStatus HistoryFile::finish() {
  if (stopped_ || !journal_) return std::nullopt;
  // Closed first: a file still open here may refuse to be replaced.
  platform::IoStatus closed = journal_->close();
  journal_.reset();
  if (closed) return stop_on(std::move(closed));
  return stop_on(platform::publish_file(path_, history_text(records_)));
}

std::string unreadable_history_warning(std::string_view path) {
  return "warning: the test history `" + std::string(path) +
         "` (INTAKE_TEST_HISTORY) cannot be read; starting a fresh one\n";
}

std::string unwritable_history_warning(std::string_view path, const platform::IoError& error) {
  return "warning: the test history `" + std::string(path) + "` (INTAKE_TEST_HISTORY) cannot be written (" +
         error.debug() + "); the run goes on without it\n";
}

}  // namespace runner
