// The whole-process side of the benchmarks: a program on our runner whose table is generated
// from its first arguments, so one binary serves every scenario.
//
//   intake_bench_suite SCENARIO [NUMBER...] [-- RUNNER ARGUMENTS...]
//
//   trivial N        N tests that pass at once
//   zarn N           N tests, each one of the three intake cases (temporary home, zarn run)
//   cpu N MS         N tests, each burning MS milliseconds of its thread's processor time
//   capture BYTES    one test writing BYTES through std::cout in 64-byte pieces (63 letters
//                    and a line feed), all of it captured
//   printf BYTES     the same writes through the C library's stdout (fwrite), which capture
//                    takes below the runtime's streams, from descriptor 1's pipe
//   ostream BYTES    the same writes into a std::ostringstream (the floor of capture)
//   mixed L LMS S SMS  S tests sleeping SMS milliseconds, then L tests sleeping LMS
//                    milliseconds: in table order the long ones come last
//   exit             ends at once, before the runner starts (the floor of starting this
//                    executable, as a process per test does)
//
// A process per test starts this executable again with the runner's arguments alone, so the
// scenario also travels in INTAKE_BENCH_SCENARIO: the words set it, and where it is set already
// it is the scenario and every argument is the runner's.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/bench.hpp"
#include "runner/dynamic.hpp"
#include "runner/entry.hpp"
#include "runner/test.hpp"
#include "work.hpp"

namespace {

using runner::TestEntry;
using runner::TestResult;

// Zero-padded, so the names sort in table order.
std::string numbered(std::string_view stem, std::size_t i) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06zu", i);
  return std::string(stem) + "_" + digits;
}

// One 64-byte piece of output: 63 letters and a line feed.
constexpr std::string_view kPiece = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_\n";
static_assert(kPiece.size() == 64);

template <class Stream>
void write_pieces(Stream& out, std::uint64_t bytes) {
  for (std::uint64_t written = 0; written < bytes; written += kPiece.size()) {
    out.write(kPiece.data(), static_cast<std::streamsize>(kPiece.size()));
  }
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "intake_bench_suite: %s\n", why);
  std::fprintf(stderr,
               "usage: intake_bench_suite trivial N | zarn N | cpu N MS | mixed L LMS S SMS | capture BYTES"
               " | printf BYTES | ostream BYTES | exit [-- runner arguments]\n");
  std::exit(2);
}

std::uint64_t number(const std::vector<std::string>& words, std::size_t at) {
  if (at >= words.size()) usage("a number is missing");
  char* end = nullptr;
  const unsigned long long value = std::strtoull(words[at].c_str(), &end, 10);
  if (words[at].empty() || *end != '\0') usage("not a number");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  std::vector<std::string> runner_args{argc > 0 ? argv[0] : "intake_bench_suite"};
  if (const char* inherited = std::getenv("INTAKE_BENCH_SCENARIO")) {
    // Started again for one test: the scenario is the parent's, every argument the runner's.
    std::istringstream split(inherited);
    for (std::string word; split >> word;) words.push_back(word);
    for (int i = 1; i < argc; ++i) runner_args.emplace_back(argv[i]);
  } else {
    bool after_separator = false;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (!after_separator && arg == "--") {
        after_separator = true;
      } else {
        (after_separator ? runner_args : words).push_back(arg);
      }
    }
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    ::setenv("INTAKE_BENCH_SCENARIO", joined.c_str(), 1);
  }
  if (words.empty()) usage("no scenario");
  const std::string& scenario = words[0];
  if (scenario == "exit") return 0;

  std::vector<TestEntry> table;
  if (scenario == "trivial") {
    const std::uint64_t count = number(words, 1);
    table.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      table.push_back(runner::dynamic_test(numbered("trivial", i), []() -> TestResult { return std::nullopt; }));
    }
  } else if (scenario == "zarn") {
    const std::uint64_t count = number(words, 1);
    for (std::uint64_t i = 0; i < count; ++i) {
      table.push_back(runner::dynamic_test(numbered("zarn", i), [i]() -> TestResult {
        bench::run_intake_case(i);
        return std::nullopt;
      }));
    }
  } else if (scenario == "cpu") {
    const std::uint64_t count = number(words, 1);
    const auto cpu = std::chrono::milliseconds(number(words, 2));
    for (std::uint64_t i = 0; i < count; ++i) {
      table.push_back(runner::dynamic_test(numbered("cpu", i), [cpu]() -> TestResult {
        bench::burn_cpu(cpu);
        return std::nullopt;
      }));
    }
  } else if (scenario == "mixed") {
    const auto sleeping = [](std::chrono::milliseconds time) {
      return [time]() -> TestResult {
        std::this_thread::sleep_for(time);
        return std::nullopt;
      };
    };
    const std::uint64_t long_count = number(words, 1);
    const auto long_time = std::chrono::milliseconds(number(words, 2));
    const std::uint64_t short_count = number(words, 3);
    const auto short_time = std::chrono::milliseconds(number(words, 4));
    for (std::uint64_t i = 0; i < short_count; ++i) {
      table.push_back(runner::dynamic_test(numbered("a_short", i), sleeping(short_time)));
    }
    for (std::uint64_t i = 0; i < long_count; ++i) {
      table.push_back(runner::dynamic_test(numbered("z_long", i), sleeping(long_time)));
    }
  } else if (scenario == "capture") {
    const std::uint64_t bytes = number(words, 1);
    table.push_back(runner::dynamic_test("capture", [bytes]() -> TestResult {
      write_pieces(std::cout, bytes);
      return std::nullopt;
    }));
  } else if (scenario == "printf") {
    const std::uint64_t bytes = number(words, 1);
    table.push_back(runner::dynamic_test("printf", [bytes]() -> TestResult {
      for (std::uint64_t written = 0; written < bytes; written += kPiece.size()) {
        std::fwrite(kPiece.data(), 1, kPiece.size(), stdout);
      }
      return std::nullopt;
    }));
  } else if (scenario == "ostream") {
    const std::uint64_t bytes = number(words, 1);
    table.push_back(runner::dynamic_test("ostream", [bytes]() -> TestResult {
      std::ostringstream out;
      write_pieces(out, bytes);
      runner::keep_value(out.tellp());
      return std::nullopt;
    }));
  } else {
    usage("unknown scenario");
  }
  runner::test_main(runner_args, std::move(table), nullptr);
  return 0;
}
