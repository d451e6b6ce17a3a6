// The peer side of the benchmarks: the runner's scenarios as GoogleTest tests, with the same
// bodies, registered at run time so the count is a command-line number like the runner's.
//
//   intake_bench_gtest SCENARIO [NUMBER...] [GoogleTest arguments...]
//
//   trivial N     N tests that pass at once
//   zarn N        N tests, each one of the three intake cases
//   cpu N MS      N tests, each burning MS milliseconds of its thread's processor time

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "work.hpp"

namespace {

class Body : public testing::Test {
 public:
  explicit Body(std::function<void()> body) : body_(std::move(body)) {}
  void TestBody() override { body_(); }

 private:
  std::function<void()> body_;
};

void register_tests(const char* suite, std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
  for (std::uint64_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "t%06llu", static_cast<unsigned long long>(i));
    testing::RegisterTest(suite, name, nullptr, nullptr, __FILE__, __LINE__,
                          [body, i]() -> testing::Test* { return new Body([body, i] { body(i); }); });
  }
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "intake_bench_gtest: %s\n", why);
  std::fprintf(stderr, "usage: intake_bench_gtest trivial N | zarn N | cpu N MS [GoogleTest arguments]\n");
  std::exit(2);
}

std::uint64_t number(int argc, char** argv, int at) {
  if (at >= argc) usage("a number is missing");
  char* end = nullptr;
  const unsigned long long value = std::strtoull(argv[at], &end, 10);
  if (*argv[at] == '\0' || *end != '\0') usage("not a number");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("no scenario");
  const std::string scenario = argv[1];
  int used = 2;
  if (scenario == "trivial") {
    register_tests("Trivial", number(argc, argv, 2), [](std::uint64_t) {});
    used = 3;
  } else if (scenario == "zarn") {
    register_tests("Zarn", number(argc, argv, 2), [](std::uint64_t i) { bench::run_intake_case(i); });
    used = 3;
  } else if (scenario == "cpu") {
    const auto cpu = std::chrono::milliseconds(number(argc, argv, 3));
    register_tests("Cpu", number(argc, argv, 2), [cpu](std::uint64_t) { bench::burn_cpu(cpu); });
    used = 4;
  } else {
    usage("unknown scenario");
  }
  // GoogleTest reads its own options from what follows the scenario.
  std::vector<char*> rest{argv[0]};
  for (int i = used; i < argc; ++i) rest.push_back(argv[i]);
  int rest_count = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  testing::InitGoogleTest(&rest_count, rest.data());
  return RUN_ALL_TESTS();
}
