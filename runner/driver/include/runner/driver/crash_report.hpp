#pragma once
// What a crash says about the run (SIGSEGV, stack overflow, abort, an access violation): one
// line on standard error naming the crash and the tests running at that moment, then the
// failure sections of the tests that had already failed, which the report would only have
// written at the end. Written from the signal handler, so everything it reads is prepared
// beforehand and read without a lock.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "runner/test.hpp"

namespace runner::detail {

// Installs the crash notice (platform/crash.hpp), once per process.
void install_crash_report() noexcept;

// The tests of the run that a crash may name: entries[i] is running while running[i] is set.
// Both must outlive the watch.
class CrashWatch {
 public:
  CrashWatch(const TestEntry* entries, std::atomic<bool>* running, std::size_t count) noexcept;
  ~CrashWatch();
  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;

  // A failed test's section, kept formatted for a crash that may come ("---- NAME stdout ----"
  // and its captured output, as the failures section shows it).
  void add_failure(std::string_view name, std::string_view captured);
};

// The text a crash writes, for our tests: the notice as it would be written now.
std::string crash_text(std::string_view what);

// ", while running test NAME" (or "tests A, B") for the tests running now; empty when none is.
std::string running_tests_text();

}  // namespace runner::detail
