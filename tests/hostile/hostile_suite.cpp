// A suite on the runner whose table is made at start-up for one hostile condition, chosen by
// HOSTILE_MODE:
//   many       HOSTILE_COUNT tests (default 10000), each writing one line to standard output
//              and one to standard error
//   failing    100 failing tests
//   fail_fast  one test that fails after 100 ms, seven that never end
//   leftover   16 tests, each leaving four threads behind that write without end
//   terminate  one test whose helper thread calls std::terminate
//   exits      a test that ends the process with std::exit(0), then one that passes
//   owning     HOSTILE_OWNERS tests (default three) that each run HOSTILE_ZARN (never exiting,
//              or as HOSTILE_ZARN_MODE says) in a temporary directory of their own, and one
//              that after 300 ms ends the run as HOSTILE_END says: fail (a failed test), exit
//              (std::exit(0)), terminate (std::terminate), segv (a write to an unmapped
//              address), abort (std::abort), hang (it never ends either), spawned_overflow (a
//              stack overflow on a thread started by spawn_thread), plain_overflow (the same on a
//              plain std::thread), owned_overflow (that, once a zarn of its own runs in a home
//              of its own, after a home made and removed on a thread that has ended),
//              stop_watch (SIGSTOP to the runner's helper processes, then fails), fork_exit or
//              fork_abort (a fork()ed child calls exit(3) or abort(); the test then fails
//              naming how the child ended); with HOSTILE_ZARN_ARG set, zarn gets it and the
//              path of the file to create once running as its arguments; with
//              HOSTILE_END_AFTER set, the run is ended once the file it names exists instead
//              of after 300 ms; with HOSTILE_END_WHEN_READY set, once every owner's zarn is
//              running
//   escape     a_fails (writes a line, then fails), b_hostile (misbehaves as HOSTILE_CASE says,
//              below), c_passes; the misbehaviours, each as a hostile test author would try:
//                printf, write (raw writes to 1 and 2), system (a child writing to both),
//                thread (a plain std::thread writing through std::cout and printf), forged (a
//                line shaped like a report event), quick_exit, _exit (both with status 0),
//                segv, stack_overflow, abort, terminate (after writing through std::cout and
//                printf), hang (never ends), evidence (a crash after writing through std::cout and printf),
//                interleave (every route in turn: std::cout, printf without a line
//                feed, std::cerr, raw writes, a child, a plain thread); chdir (makes a home
//                under TMPDIR, then moves the current directory to HOSTILE_MOVE_TO);
//                file_size_limit (no file may grow past 64 bytes from then on; POSIX);
//                background (leaves a process behind that holds its outputs open; POSIX);
//                unsynced (std::ios::sync_with_stdio(false), a line through std::cout, then a
//                failure); silenced (a line, descriptors 1 and 2 pointed at /dev/null (POSIX),
//                then a failure)
//   flaky      tests whose outcomes follow a counter file each in HOSTILE_COUNTERS (a
//              directory), counting their runs across processes; each writes which run it is:
//              a_fails_once, b_always_fails, c_fails_on_second_run, d_slow (passes once the
//              file HOSTILE_SLOW_UNTIL names exists, at once without it)
//   history    a_first, b_second, c_third and d_odd<TAB>name<BACKSLASH> (a name the history
//              escapes), each failing when HOSTILE_FAIL holds its first letter; with
//              HOSTILE_HANG set, c_third makes the file it names and never ends; e_ignored is
//              ignored
//   odd_name   one test whose name is not UTF-8 (odd_<0xFF>_name), writing a line; a process
//              of the run started by another started by another ends at once with 3
//   isolation  a_changes_the_world (sets a global, leaves a thread writing for ever) and
//              b_sees_the_world (fails when it sees the global or the thread's output)
// With HOSTILE_AFTER set, main writes by every route after the runner has returned.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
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

// Deep enough to overflow any thread's stack; the frame cannot be folded away.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int overflow_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflow_stack(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// Not null, so that no sanitizer's null check stops the write before it faults; read at run
// time, so the compiler cannot see where it points.
volatile std::uintptr_t unmapped_address = 16;

void misbehave(std::string_view how) {
  if (how == "printf") {
    std::printf("printf line\n");
  } else if (how == "write") {
    static_cast<void>(::write(1, "raw write to 1\n", 15));
    static_cast<void>(::write(2, "raw write to 2\n", 15));
  } else if (how == "system") {
#ifdef _WIN32
    static_cast<void>(std::system("echo child line& echo child error 1>&2"));
#else
    static_cast<void>(std::system("echo child line; echo child error >&2"));
#endif
  } else if (how == "thread") {
    std::thread([] {
      std::cout << "plain thread via cout\n";
      std::printf("plain thread via printf\n");
      std::fflush(stdout);
    }).join();
  } else if (how == "forged") {
    std::printf("{ \"type\": \"test\", \"name\": \"forged\", \"event\": \"ok\" }\n");
    std::printf(
        "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 3, \"failed\": 0, \"ignored\": 0, "
        "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0 }\n");
  } else if (how == "quick_exit") {
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAVE_QUICK_EXIT)
    std::quick_exit(0);
#endif
  } else if (how == "_exit") {
    ::_exit(0);
  } else if (how == "segv") {
    *reinterpret_cast<volatile int*>(unmapped_address) = 1;
  } else if (how == "stack_overflow") {
    std::printf("%d\n", overflow_stack(0));
  } else if (how == "abort") {
    std::abort();
  } else if (how == "terminate") {
    std::cout << "captured before terminate\n";
    std::printf("raw before terminate\n");
    std::terminate();
  } else if (how == "hang") {
    std::cout << "hanging\n";
    for (;;) std::this_thread::sleep_for(1s);
  } else if (how == "evidence") {
    std::cout << "cout before the crash\n";
    std::printf("printf before the crash\n");
    *reinterpret_cast<volatile int*>(unmapped_address) = 1;
  } else if (how == "file_size_limit") {
#ifndef _WIN32
    // No file of this process may grow past 64 bytes from now on.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 64;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) runner::fail("cannot set the file-size limit");
#endif
  } else if (how == "background") {
#ifndef _WIN32
    // Holds the test's outputs open long after the test has passed.
    static_cast<void>(std::system("sleep 30 &"));
#endif
  } else if (how == "unsynced") {
    // The runtime's streams get buffers of their own, which hold what is written.
    std::ios::sync_with_stdio(false);
    std::cout << "unsynced cout\n";
    runner::fail("failed after unsynced output");
  } else if (how == "silenced") {
    std::cout << "before silencing\n";
#ifndef _WIN32
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
#endif
    runner::fail("failed with its outputs silenced");
  } else if (how == "chdir") {
    // The home goes when the test ends, after the move: a home named relative to where the run
    // started would then be looked for in the wrong place.
    auto home = platform::TempDir::create();
    if (!home) runner::fail(home.error().debug());
    const char* to = std::getenv("HOSTILE_MOVE_TO");
    std::error_code moved;
    std::filesystem::current_path(to == nullptr ? "" : to, moved);
    if (moved) runner::fail("cannot move the current directory: " + moved.message());
    std::cout << "moved\n";
  } else if (how == "interleave") {
    std::cout << "step 1\n";
    std::printf("step 2");
    std::cerr << " and 3\n";
    static_cast<void>(::write(1, "step 4\n", 7));
    std::printf("step 5\n");
    static_cast<void>(std::system("echo step 6"));
    std::cout << "step 7\n";
    std::thread([] { std::printf("step 8\n"); }).join();
    std::cerr << "step 9\n";
  }
}

// Set by a test, for the next test to see: only while both run in one process.
std::atomic<bool> world_changed{false};
// How many homes under TMPDIR hold the file their zarn makes once running.
long zarns_running() {
  const char* tmp = std::getenv("TMPDIR");
  long ready = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tmp == nullptr ? "/tmp" : tmp, error)) {
    ready += std::filesystem::exists(entry.path() / "ready", error) ? 1 : 0;
  }
  return ready;
}

// Runs HOSTILE_ZARN_PATH as `behaviour` says in a temporary home of its own, until it ends.
void own_a_zarn(const std::string& behaviour) {
  auto home = platform::TempDir::create();
  if (!home) runner::fail(home.error().debug());
  const char* zarn = std::getenv("HOSTILE_ZARN_PATH");
  platform::Command command(zarn == nullptr ? "" : zarn);
  const std::string ready = platform::join_path(home.value().path(), "ready");
  command.env("HOSTILE_ZARN", behaviour);
  command.env("HOSTILE_ZARN_READY", ready);
  if (const char* arg = std::getenv("HOSTILE_ZARN_ARG")) command.args({arg, ready});
  static_cast<void>(command.run());
}

// SIGSTOP to every child of this process that carries its name: the runner's own helpers.
void stop_children_named_as_this_process() {
#ifndef _WIN32
  const auto first_line = [](const std::filesystem::path& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
  };
  const std::string own_name = first_line("/proc/self/comm");
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) {
      if (first_line("/proc/" + std::to_string(child) + "/comm") == own_name) kill(child, SIGSTOP);
    }
  }
#endif
}

// A hand-made death test: the child ends as `how` says, the parent tells how it ended.
std::string fork_and_end(const std::string& how) {
#ifdef _WIN32
  return "cannot be made on Windows (" + how + ")";
#else
  const pid_t child = ::fork();
  if (child == 0) {
    if (how == "fork_exit") std::exit(3);
    std::abort();
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  return "was killed by signal " + std::to_string(WTERMSIG(status));
#endif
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
    const char* after = std::getenv("HOSTILE_END_AFTER");
    const std::string signal_file = after == nullptr ? "" : after;
    const long owners = env_number("HOSTILE_OWNERS", 3);
    const bool when_ready = std::getenv("HOSTILE_END_WHEN_READY") != nullptr;
    entries.push_back(dynamic("a_ends_the_run", [how, signal_file, owners, when_ready] {
      if (when_ready) {
        while (zarns_running() < owners) std::this_thread::sleep_for(10ms);
      } else if (signal_file.empty()) {
        std::this_thread::sleep_for(300ms);
      } else {
        while (!std::filesystem::exists(signal_file)) std::this_thread::sleep_for(10ms);
      }
      if (how == "exit") std::exit(0);
      if (how == "terminate") std::terminate();
      if (how == "segv") *reinterpret_cast<volatile int*>(unmapped_address) = 1;
      if (how == "abort") std::abort();
      if (how == "hang") {
        for (;;) std::this_thread::sleep_for(1s);
      }
      if (how == "spawned_overflow") runner::spawn_thread([] { std::printf("%d\n", overflow_stack(0)); }).join();
      if (how == "plain_overflow") std::thread([] { std::printf("%d\n", overflow_stack(0)); }).join();
      if (how == "owned_overflow") {
        // The first home comes and goes on a thread that has ended before the overflow: what
        // starts with the first thing owned must not depend on the thread that owned it.
        std::thread([] { static_cast<void>(platform::TempDir::create()); }).join();
        runner::spawn_thread([] { own_a_zarn("hang"); }).detach();
        while (zarns_running() < 1) std::this_thread::sleep_for(10ms);
        std::thread([] { std::printf("%d\n", overflow_stack(0)); }).join();
      }
      if (how == "fork_exit" || how == "fork_abort") runner::fail("the forked child " + fork_and_end(how));
      if (how == "stop_watch") stop_children_named_as_this_process();
      runner::fail("ending the run");
    }));
    const char* zarn_mode = std::getenv("HOSTILE_ZARN_MODE");
    const std::string zarn_behaviour = zarn_mode == nullptr ? "hang" : zarn_mode;
    const int width = owners > 100 ? 3 : owners > 10 ? 2 : 1;
    for (long i = 0; i < owners; ++i) {
      entries.push_back(dynamic(numbered("owns_", i, width), [zarn_behaviour] { own_a_zarn(zarn_behaviour); }));
    }
  } else if (mode == "escape") {
    entries.push_back(dynamic("a_fails", [] {
      std::cout << "a's output\n";
      runner::fail("known failure");
    }));
    const char* how = std::getenv("HOSTILE_CASE");
    entries.push_back(dynamic("b_hostile", [how] { misbehave(how == nullptr ? "" : how); }));
    entries.push_back(dynamic("c_passes", [] {}));
  } else if (mode == "isolation") {
    entries.push_back(dynamic("a_changes_the_world", [] {
      world_changed = true;
      std::thread([] {
        for (;;) {
          std::printf("left behind\n");
          std::this_thread::sleep_for(1ms);
        }
      }).detach();
    }));
    entries.push_back(dynamic("b_sees_the_world", [] {
      std::this_thread::sleep_for(20ms);
      if (world_changed) runner::fail("a global of another test is set");
    }));
  } else if (mode == "odd_name") {
    // Each process of the run is one level below the one that started it; the third level
    // ends at once, so a runner that starts itself as a whole run again stops there.
    const char* above = std::getenv("HOSTILE_LEVEL");
    const long level = above == nullptr ? 0 : std::strtol(above, nullptr, 10);
    if (level >= 2) std::exit(3);
#ifdef _WIN32
    _putenv_s("HOSTILE_LEVEL", std::to_string(level + 1).c_str());
#else
    ::setenv("HOSTILE_LEVEL", std::to_string(level + 1).c_str(), 1);
#endif
    entries.push_back(dynamic("odd_\xff_name", [] { std::printf("ran alone\n"); }));
  } else if (mode == "flaky") {
    const char* counters = std::getenv("HOSTILE_COUNTERS");
    const std::string directory = counters == nullptr ? "" : counters;
    // The run this is of the named test, counted in its file.
    const auto count_run = [directory](const std::string& name) {
      const std::string path = platform::join_path(directory, name);
      long run = 1;
      if (auto text = platform::read_file(path)) run = std::strtol(text.value().c_str(), nullptr, 10) + 1;
      if (platform::write_file(path, std::to_string(run))) runner::fail("cannot count the runs of " + name);
      std::cout << name << " run " << run << "\n";
      return run;
    };
    entries.push_back(dynamic("a_fails_once", [count_run] {
      if (count_run("a_fails_once") == 1) runner::fail("first run fails");
    }));
    entries.push_back(dynamic("b_always_fails", [count_run] {
      count_run("b_always_fails");
      runner::fail("every run fails");
    }));
    entries.push_back(dynamic("c_fails_on_second_run", [count_run] {
      if (count_run("c_fails_on_second_run") == 2) runner::fail("second run fails");
    }));
    const char* until = std::getenv("HOSTILE_SLOW_UNTIL");
    const std::string slow_until = until == nullptr ? "" : until;
    entries.push_back(dynamic("d_slow", [count_run, slow_until] {
      count_run("d_slow");
      while (!slow_until.empty() && !std::filesystem::exists(slow_until)) std::this_thread::sleep_for(10ms);
    }));
  } else if (mode == "history") {
    const char* fail = std::getenv("HOSTILE_FAIL");
    const std::string failing = fail == nullptr ? "" : fail;
    const char* hang = std::getenv("HOSTILE_HANG");
    const std::string hang_file = hang == nullptr ? "" : hang;
    for (const std::string name : {"a_first", "b_second", "c_third", "d_odd\tname\\"}) {
      entries.push_back(dynamic(name, [name, failing, hang_file] {
        if (name == "c_third" && !hang_file.empty()) {
          static_cast<void>(platform::write_file(hang_file, ""));
          for (;;) std::this_thread::sleep_for(1s);
        }
        if (failing.find(name.front()) != std::string::npos) runner::fail(name + " fails as asked");
      }));
    }
    runner::TestEntry ignored = dynamic("e_ignored", [] {});
    ignored.desc.ignore = true;
    entries.push_back(std::move(ignored));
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

// With HOSTILE_AFTER set, the program writes by every route once the runner has returned:
// from main, from an atexit handler and from a static destructor.
struct WritesWhenDestroyed {
  bool armed = false;
  ~WritesWhenDestroyed() {
    if (armed) std::printf("from a static destructor\n");
  }
};
WritesWhenDestroyed writes_when_destroyed;

int main(int argc, char** argv) {
  const platform::ProcessArguments arguments = platform::process_arguments(argc, argv);
  // The static entry reports an argument that is not text, as every suite does.
  if (arguments.error) return runner::test_main_static(argc, argv, nullptr, 0);
  const char* mode = std::getenv("HOSTILE_MODE");
  runner::test_main(arguments.args, table(mode == nullptr ? "" : mode), nullptr);
  if (std::getenv("HOSTILE_AFTER") != nullptr) {
    writes_when_destroyed.armed = true;
    std::atexit([] { std::fprintf(stderr, "from an atexit handler\n"); });
    std::cout << "from main through std::cout\n";
    std::printf("from main through printf\n");
    std::fflush(stdout);
    std::fprintf(stderr, "from main through stderr\n");
    static_cast<void>(::write(1, "from main through write\n", 24));
  }
  return 0;
}
