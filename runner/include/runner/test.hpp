#pragma once
// What a suite hands the runner: one TestEntry per test, a descriptor with its callable.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace runner {

enum class Category : std::uint8_t { unit = 0, integration = 1, doctest = 2, unknown = 3 };

// How a report fills a name: benchmark entries are filled with spaces on the right up to the
// run's name column, everything else is written as it is. The run driver sets it; the codes
// are the ones the shuffle digest uses.
enum class NameFill : std::uint8_t { none = 0, right = 1 };

struct ExpectedFailure {
  enum class Kind : std::uint8_t { none, any, with_message };
  Kind kind = Kind::none;
  std::string message;  // with_message: text the failure message must contain
};

struct TestDescriptor {
  std::string name;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  std::string source_path;  // relative to the package root, with the platform's separators
  std::uint64_t start_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_line = 0;
  std::uint64_t end_col = 0;
  ExpectedFailure expected_failure;
  bool compile_fail = false;
  bool compile_only = false;
  Category category = Category::unknown;
  NameFill fill = NameFill::none;  // set by the run driver for the selected entries
};

// What a test callable returns: nullopt for success, or the error text of a failure.
using TestResult = std::optional<std::string>;

class Bencher;  // the benchmark timer handed to benchmark callables (runner/bench.hpp)

using StaticTestFn = TestResult (*)();
using StaticBenchFn = TestResult (*)(Bencher&);
using DynamicTestFn = std::function<TestResult()>;
using DynamicBenchFn = std::function<TestResult(Bencher&)>;

struct TestFn {
  enum class Kind : std::uint8_t {
    static_test,
    static_bench,
    static_bench_as_test,
    dynamic_test,
    dynamic_bench,
    dynamic_bench_as_test,
  };
  Kind kind = Kind::static_test;
  StaticTestFn static_test = nullptr;
  StaticBenchFn static_bench = nullptr;  // static_bench and static_bench_as_test
  DynamicTestFn dynamic_test;
  DynamicBenchFn dynamic_bench;  // dynamic_bench and dynamic_bench_as_test

  static TestFn of(StaticTestFn fn) {
    TestFn f;
    f.kind = Kind::static_test;
    f.static_test = fn;
    return f;
  }
  static TestFn of(StaticBenchFn fn) {
    TestFn f;
    f.kind = Kind::static_bench;
    f.static_bench = fn;
    return f;
  }

  // The two benchmark kinds are the benchmark entries of listings and reports.
  bool is_benchmark() const noexcept { return kind == Kind::static_bench || kind == Kind::dynamic_bench; }
};

struct TestEntry {
  TestDescriptor desc;
  TestFn fn;
};

// The body adapter: runs a body that returns nothing (termination code 0) and turns its end
// into the callable's result. A failing body never returns here: its exception travels on.
template <void (*Body)()>
TestResult run_body() {
  Body();
  return std::nullopt;
}

// The error text for a body that ended with a non-zero termination code.
std::string termination_error(int code);

// The same for a body that ends with a termination code of its own: 0 is success, any other
// code the error text above.
template <int (*Body)()>
TestResult run_body() {
  const int code = Body();
  if (code == 0) return std::nullopt;
  return termination_error(code);
}

}  // namespace runner
