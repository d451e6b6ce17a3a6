// A suite on the runner whose table is made at start-up for one hostile condition, chosen by
// HOSTILE_MODE:
//   many       HOSTILE_COUNT tests (default 10000), each writing one line to standard output
//              and one to standard error
//   failing    100 failing tests
//   fail_fast  one test that fails after 100 ms, seven that never end
//   leftover   16 tests, each leaving four threads behind that write without end
//   terminate  one test whose helper thread calls std::terminate
//   exits      a test that ends the process with std::exit(0), then one that passes
//   owning     three tests that each run HOSTILE_ZARN (never exiting) in a temporary
//              directory of their own, and one that after 300 ms ends the run as HOSTILE_END
//              says: fail (a failed test), exit (std::exit(0)), terminate (std::terminate)
//              or hang (it never ends either)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/args.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "runner/entry.hpp"
#include "runner/failure.hpp"
#include "runner/test.hpp"
#include "runner/thread.hpp"

namespace {

using namespace std::chrono_literals;

runner::TestEntry dynamic(std::string name, std::function<void()> body) {
  runner::TestEntry entry;
  entry.desc.name = std::move(name);
  entry.desc.source_path = "tests/hostile/hostile_suite.cpp";
  entry.desc.category = runner::Category::unit;
  entry.fn.kind = runner::TestFn::Kind::dynamic_test;
  entry.fn.dynamic_test = [body = std::move(body)]() -> runner::TestResult {
    body();
    return std::nullopt;
  };
  return entry;
}

std::string numbered(const char* prefix, long n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*ld", prefix, width, n);
  return text;
}

long env_number(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value == nullptr ? fallback : std::strtol(value, nullptr, 10);
}

std::vector<runner::TestEntry> table(std::string_view mode) {
  std::vector<runner::TestEntry> entries;
  if (mode == "many") {
    const long count = env_number("HOSTILE_COUNT", 10000);
    for (long i = 0; i < count; ++i) {
      const std::string name = numbered("many_", i, 5);
      entries.push_back(dynamic(name, [name] {
        std::cout << "out of " << name << "\n";
        std::cerr << "err of " << name << "\n";
      }));
    }
  } else if (mode == "failing") {
    for (long i = 0; i < 100; ++i) {
      const std::string name = numbered("fail_", i, 3);
      entries.push_back(dynamic(name, [name] { runner::fail("failure of " + name); }));
    }
  } else if (mode == "fail_fast") {
    entries.push_back(dynamic("a_fails", [] {
      std::this_thread::sleep_for(100ms);
      runner::fail("failing while others hang");
    }));
    for (long i = 0; i < 7; ++i) {
      entries.push_back(dynamic(numbered("hangs_", i, 1), [] {
        for (;;) std::this_thread::sleep_for(1s);
      }));
    }
  } else if (mode == "leftover") {
    for (long i = 0; i < 16; ++i) {
      const std::string name = numbered("leftover_", i, 2);
      entries.push_back(dynamic(name, [name] {
        for (int helper = 0; helper < 4; ++helper) {
          runner::spawn_thread([name, helper] {
            for (long tick = 0;; ++tick) {
              std::cout << name << " helper " << helper << " tick " << tick << "\n";
              std::cerr << name << " helper " << helper << " err " << tick << "\n";
              std::this_thread::sleep_for(100us);
            }
          }).detach();
        }
        std::this_thread::sleep_for(5ms);
      }));
    }
  } else if (mode == "exits") {
    entries.push_back(dynamic("a_exits_with_zero", [] {
      std::cout << "about to exit\n";
      std::exit(0);
    }));
    entries.push_back(dynamic("b_passes", [] {}));
  } else if (mode == "owning") {
    const char* end = std::getenv("HOSTILE_END");
    const std::string how = end == nullptr ? "" : end;
    entries.push_back(dynamic("a_ends_the_run", [how] {
      std::this_thread::sleep_for(300ms);
      if (how == "exit") std::exit(0);
      if (how == "terminate") std::terminate();
      if (how == "hang") {
        for (;;) std::this_thread::sleep_for(1s);
      }
      runner::fail("ending the run");
    }));
    for (long i = 0; i < 3; ++i) {
      entries.push_back(dynamic(numbered("owns_", i, 1), [] {
        auto home = platform::TempDir::create();
        if (!home) runner::fail(home.error().debug());
        const char* zarn = std::getenv("HOSTILE_ZARN_PATH");
        platform::Command command(zarn == nullptr ? "" : zarn);
        command.env("HOSTILE_ZARN", "hang");
        command.env("HOSTILE_ZARN_READY", platform::join_path(home.value().path(), "ready"));
        static_cast<void>(command.run());
      }));
    }
  } else if (mode == "terminate") {
    entries.push_back(dynamic("terminates_on_helper", [] {
      std::cout << "before the helper\n";
      runner::spawn_thread([] {
        std::cout << "helper about to terminate\n";
        std::terminate();
      }).join();
    }));
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
  // The static entry reports an argument that is not text, as every suite does.
  if (arguments.error) return runner::test_main_static(argc, argv, nullptr, 0);
  const char* mode = std::getenv("HOSTILE_MODE");
  runner::test_main(arguments.args, table(mode == nullptr ? "" : mode), nullptr);
  return 0;
}
