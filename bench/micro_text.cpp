// Text conversion of captured output at 64 MiB: the lossy UTF-8 conversion every report
// applies and the JSON escape of the JSON report, against memcpy of the same bytes. The text
// is ASCII as test output mostly is: lines of 63 printable characters and a line feed.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/text.hpp"
#include "runner/report/json_text.hpp"

namespace {

constexpr std::size_t kBytes = std::size_t{64} << 20;

const std::string& ascii_text() {
  static const std::string text = [] {
    constexpr char kLine[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_\n";
    static_assert(sizeof kLine - 1 == 64);
    std::string t;
    t.reserve(kBytes);
    while (t.size() < kBytes) t.append(kLine, 64);
    return t;
  }();
  return text;
}

void finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

// The floor: the bytes copied into a buffer that is already there.
void text_memcpy(benchmark::State& state) {
  const std::string& text = ascii_text();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  finish(state);
}

// The floor of a function that returns a fresh string: a copy into a fresh std::string. On a
// machine where first touches of fresh memory are dear, both pay for them alike.
void text_copy_fresh(benchmark::State& state) {
  const std::string& text = ascii_text();
  for (auto _ : state) {
    std::string copy(text);
    benchmark::DoNotOptimize(copy.data());
  }
  finish(state);
}

// As the reports call it: a fresh string each time.
void text_lossy_utf8(benchmark::State& state) {
  const std::string& text = ascii_text();
  for (auto _ : state) {
    std::string converted = platform::lossy_utf8(text);
    benchmark::DoNotOptimize(converted.data());
  }
  finish(state);
}

// A buffer that keeps its capacity, its pages touched once before timing starts.
std::string touched_buffer(std::size_t capacity) {
  std::string out(capacity, '\0');
  out.clear();
  return out;
}

// Appending to a buffer that keeps its capacity: the conversion without the allocation.
void text_append_lossy_utf8(benchmark::State& state) {
  const std::string& text = ascii_text();
  std::string out = touched_buffer(text.size());
  for (auto _ : state) {
    out.clear();
    platform::append_lossy_utf8(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state);
}

// The escape alone, into a buffer that keeps its capacity.
void text_json_escape(benchmark::State& state) {
  const std::string& text = ascii_text();
  std::string out = touched_buffer(text.size() + text.size() / 32 + 16);
  for (auto _ : state) {
    out.clear();
    runner::append_json_escaped(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state);
}

// The JSON report's whole path for a value: validity check, escape, quotes.
void text_json_string(benchmark::State& state) {
  const std::string& text = ascii_text();
  std::string out = touched_buffer(text.size() + text.size() / 32 + 16);
  for (auto _ : state) {
    out.clear();
    runner::append_json_string(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state);
}

}  // namespace

BENCHMARK(text_memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(text_copy_fresh)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(text_lossy_utf8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(text_append_lossy_utf8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(text_json_escape)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(text_json_string)->UseRealTime()->Unit(benchmark::kMillisecond);
