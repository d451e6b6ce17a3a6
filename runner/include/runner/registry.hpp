#pragma once
// Every test declared with the macros, in any file linked into the executable, puts itself on
// one list before main runs, so a suite of several files needs no table and no hand-written
// main: `INTAKE_TEST_MAIN()` in one file, or the `main` library (IntakeRunner::main), runs them
// all. A file whose tests nobody listed can no longer be left out without a word.

#include <vector>

#include "runner/test.hpp"

namespace runner {

struct StaticTest;

namespace detail {

// A set of tests made when the run starts: a parametrised set or typed tests.
using MakeTests = std::vector<TestEntry> (*)();

// One declared test or set on the process's list. A namespace-scope object of the declaring
// file: its constructor links it in during static initialisation, without allocating.
class Registered {
 public:
  explicit Registered(const StaticTest& test) noexcept;
  explicit Registered(MakeTests make) noexcept;
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;

  const StaticTest* test() const noexcept { return test_; }
  MakeTests make() const noexcept { return make_; }
  const Registered* next() const noexcept { return next_; }

 private:
  const StaticTest* test_ = nullptr;
  MakeTests make_ = nullptr;
  const Registered* next_ = nullptr;
};

}  // namespace detail

// Every registered test as the runner's table: in byte order of the names. A name declared
// twice (in two files, or twice with runner::named) stops the process with a failure report
// that names it and both positions, and status 101.
std::vector<TestEntry> registered_tests();

}  // namespace runner
