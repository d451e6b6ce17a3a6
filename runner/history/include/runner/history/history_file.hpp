#pragma once
// A history of runs kept in a file while a run goes (INTAKE_TEST_HISTORY). The run reads the
// file at its start and publishes it again whole, merged (a fresh name beside it, then a
// rename); each finished test then appends one line, so a run killed midway leaves what it
// finished, at the cost of one short write a test however long the history; at its end the
// run publishes the file whole once more, one line a test. Whatever a killed run appended is
// merged by the next run's reading. Runs that share one file at the same time may lose each
// other's lines: give parallel jobs a file each.
//
// Nothing here fails a run: what cannot be read starts a fresh history, and the first write
// that fails ends the keeping (the caller warns once for each).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/fs.hpp"
#include "platform/io_error.hpp"
#include "runner/history/history_text.hpp"
#include "runner/model/time.hpp"

namespace runner {

class HistoryFile {
 public:
  // Reads the history at `path`. Nothing there is an empty history; anything else that is not
  // a history of this runner, or cannot be read, is an empty one and `unreadable()`.
  static HistoryFile open(std::string path);

  HistoryFile(HistoryFile&&) = default;
  HistoryFile& operator=(HistoryFile&&) = default;

  const std::string& path() const noexcept { return path_; }
  bool unreadable() const noexcept { return unreadable_; }
  // The records as read, then as this run records them.
  const HistoryRecords& records() const noexcept { return records_; }

  // Publishes the history as read (merged, or fresh) and opens it to append to.
  platform::IoStatus start();
  // One finished run of a test. A test that runs again in the same run (repeats) stays failed
  // once one of its runs failed; the duration is its latest run's.
  platform::IoStatus record(std::string_view name, bool failed, Duration took);
  // Publishes the history whole, one line a test.
  platform::IoStatus finish();

 private:
  explicit HistoryFile(std::string path) : path_(std::move(path)) {}
  platform::IoStatus stop_on(platform::IoStatus status);

  std::string path_;
  HistoryRecords records_;
  std::unordered_set<std::string> failed_this_run_;
  std::optional<platform::OutputFile> journal_;
  bool unreadable_ = false;
  // Not a regular file: a folder, a device or a FIFO, which are never written.
  bool not_a_file_ = false;
  // Set by the first failed write: nothing more is written.
  bool stopped_ = false;
};

// What standard error says when the history cannot be read, or written.
std::string unreadable_history_warning(std::string_view path);
std::string unwritable_history_warning(std::string_view path, const platform::IoError& error);

}  // namespace runner
