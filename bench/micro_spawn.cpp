// Spawn-to-exit of a trivial child: through the command runner (three pipes served with poll,
// the wait) against the bare floor of posix_spawn and waitpid.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/process.hpp"

// Both benchmarks start the same child, whose path is worked out once, and each iteration lasts
// until that child has been waited for. A failed start or a non-zero exit stops the benchmark with
// an error, so no failed run counts as a time.
extern char** environ;

namespace {

// bench_exit0 beside this executable.
const std::string& child_path() {
  static const std::string path = [] {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating zero, so the string takes its length from n.
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(".");
    dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    return dir + "/bench_exit0";
  }();
  return path;
}

void spawn_command_run(benchmark::State& state) {
  const platform::Command command(child_path());
  for (auto _ : state) {
    auto output = command.run();
    if (!output || !output.value().status.success()) {
      state.SkipWithError("the child did not run or did not exit with 0");
      return;
    }
    benchmark::DoNotOptimize(output);
  }
}

void spawn_posix_floor(benchmark::State& state) {
  const std::string& path = child_path();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    // The order matters: waitpid needs the pid of a successful spawn, and status means something
    // only once waitpid has returned that pid.
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child did not run or did not exit with 0");
      return;
    }
  }
}

}  // namespace

// Wall time, because this process mostly sleeps while the child runs and its own processor time
// would leave that out.
BENCHMARK(spawn_command_run)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(spawn_posix_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);
