// intake_bench: runs every benchmark of the project and prints one table, each figure beside
// its physical floor or its peer (GoogleTest, CTest) and the ratio of the two medians. Absolute times
// on a shared machine drift, so both sides of a figure are measured in the same run, in turn,
// and min / median / max over the repetitions show how much the machine moved meanwhile.
//
//   intake_bench [--smoke] [--reps N] [--only WORD]
//
//   --smoke      a few iterations at small sizes: checks that everything builds and runs (CI);
//                the figures then mean nothing and no target is judged
//   --reps N     repetitions of every measurement (default 5)
//   --only WORD  only the figures whose key contains WORD (keys: trivial1, trivialN, zarn,
//                cpu, schedule, spawn, capture, text, junit, bigout, bigerr, intake,
//                empty, isolate, build)
//
// Whole-process figures time the program from spawn to exit (wait4), standard output to
// /dev/null. Where a figure is "per test", the same program with an empty table is timed too
// and taken off, so process start-up is not spread over the tests. The exit status is 1 when
// a program failed or printed something unreadable, 0 otherwise: time is never asserted.
//
// The figures against GoogleTest measure parallel runs, so they mean something only while
// the machine has its cores free: where the scheduler shares processor time between sessions
// (Linux autogroup), a busy neighbour leaves one process one session's share however many
// threads it runs. Their notes show the cores each side was actually lent.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Settings {
  bool smoke = false;
  int reps = 5;
  std::string only;
};

Settings settings;
bool any_failure = false;

// --- running a program ------------------------------------------------------------------

std::string bin_dir() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

const std::string& bin(const char* name) {
  static std::map<std::string, std::string> paths;
  auto [it, fresh] = paths.try_emplace(name);
  if (fresh) it->second = bin_dir() + "/" + name;
  return it->second;
}

struct Sample {
  double wall = 0;       // seconds, spawn to exit
  double cpu = 0;        // seconds of user and system time, waited-for descendants included
  long max_rss_kib = 0;  // the process's peak resident set
  bool ok = false;       // started and exited with the expected status
};

// The runner's and GoogleTest's own settings are left out, so every program runs with its
// defaults (the default thread count above all) unless the arguments say otherwise.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("INTAKE_TEST_") || entry.starts_with("INTAKE_UNSTABLE_OPTIONS=") ||
        entry.starts_with("GTEST_") || entry.starts_with("INTAKE_BIN_EXE_") ||
        entry.starts_with("INTAKE_BENCH_SCENARIO=")) {
      continue;
    }
    env.emplace_back(entry);
  }
  for (const std::string& e : extra) env.push_back(e);
  return env;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program started by start() and not yet waited for.
struct Started {
  std::vector<std::string> argv;
  int expected_status = 0;
  std::string err_path;
  std::chrono::steady_clock::time_point start;
  pid_t pid = -1;
  int spawn_error = 0;
};

// Starts argv. Standard output goes to `out_path` (/dev/null by default), standard error to a
// scratch file that is shown when the program fails.
Started start(const std::vector<std::string>& argv, int expected_status = 0,
              const std::vector<std::string>& extra_env = {}, const std::string& out_path = "/dev/null") {
  Started started;
  started.argv = argv;
  started.expected_status = expected_status;
  char err_path[] = "/tmp/intake_bench_stderr_XXXXXX";
  const int err_fd = ::mkstemp(err_path);
  if (err_fd < 0) {
    started.spawn_error = errno;
    return started;
  }
  ::close(err_fd);
  started.err_path = err_path;

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment(extra_env);
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path, O_WRONLY | O_TRUNC, 0600);
  started.start = std::chrono::steady_clock::now();
  started.spawn_error = ::posix_spawn(&started.pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// Waits for a started program: wall time from spawn to exit, its processor time and peak
// resident set.
Sample finish(const Started& started) {
  Sample sample;
  int status = 0;
  rusage usage{};
  if (started.spawn_error == 0) {
    while (::wait4(started.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  const auto end = std::chrono::steady_clock::now();

  sample.wall = std::chrono::duration<double>(end - started.start).count();
  sample.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  sample.max_rss_kib = usage.ru_maxrss;
  sample.ok = started.spawn_error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == started.expected_status;
  if (!sample.ok) {
    any_failure = true;
    std::string command;
    for (const std::string& a : started.argv) command += " " + a;
    if (started.spawn_error != 0) {
      std::fprintf(stderr, "intake_bench: could not start%s: %s\n", command.c_str(),
                   std::strerror(started.spawn_error));
    } else {
      std::fprintf(stderr, "intake_bench: %s ended with status %d (signal %d), expected %d; its standard error:\n%s\n",
                   command.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                   WIFSIGNALED(status) ? WTERMSIG(status) : 0, started.expected_status,
                   read_file(started.err_path).c_str());
    }
  }
  if (!started.err_path.empty()) ::unlink(started.err_path.c_str());
  return sample;
}

// Runs argv to its end.
Sample run(const std::vector<std::string>& argv, int expected_status = 0,
           const std::vector<std::string>& extra_env = {}, const std::string& out_path = "/dev/null") {
  return finish(start(argv, expected_status, extra_env, out_path));
}

// --- statistics and the table -------------------------------------------------------------

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

enum class Better { lower, higher };

struct Row {
  std::string figure;
  std::string unit;
  Spread value;
  std::string against;  // the floor or the peer
  Spread base;
  double ratio = 0;  // value median / base median
  Better better = Better::lower;
  double target = 0;  // the ratio's bound; 0: none
  std::string note;
};

std::vector<Row> rows;

std::string format_number(double v) {
  char text[32];
  const double a = v < 0 ? -v : v;
  if (a >= 1000) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else if (a >= 100) {
    std::snprintf(text, sizeof text, "%.1f", v);
  } else if (a >= 10) {
    std::snprintf(text, sizeof text, "%.2f", v);
  } else {
    std::snprintf(text, sizeof text, "%.3f", v);
  }
  return text;
}

std::string format_spread(const Spread& s) {
  return format_number(s.min) + " / " + format_number(s.median) + " / " + format_number(s.max);
}

std::string pad(std::string text, std::size_t width) {
  // Counts code points, so the few non-ASCII characters of the table do not skew it.
  std::size_t shown = 0;
  for (unsigned char c : text) shown += (c & 0xC0) != 0x80;
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

void print_table() {
  std::printf("\n%s %s %s %s %s %s\n", pad("figure", 62).c_str(), pad("measured min / median / max", 28).c_str(),
              pad("floor or peer", 34).c_str(), pad("min / median / max", 28).c_str(), pad("ratio", 8).c_str(),
              "target");
  std::printf("%s\n", std::string(62 + 28 + 34 + 28 + 8 + 5 + 16, '-').c_str());
  for (const Row& row : rows) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2fx", row.ratio);
    std::string target = "-";
    if (row.target > 0) {
      char t[48];
      std::snprintf(t, sizeof t, "%s %gx", row.better == Better::lower ? "<=" : ">=", row.target);
      target = t;
      if (!settings.smoke) {
        const bool met = row.better == Better::lower ? row.ratio <= row.target : row.ratio >= row.target;
        target += met ? "  met" : "  MISSED";
      }
    }
    std::printf("%s %s %s %s %s %s\n", pad(row.figure + " (" + row.unit + ")", 62).c_str(),
                pad(format_spread(row.value), 28).c_str(), pad(row.against, 34).c_str(),
                pad(format_spread(row.base), 28).c_str(), pad(ratio, 8).c_str(), target.c_str());
    if (!row.note.empty()) std::printf("    %s\n", row.note.c_str());
  }
}

bool wanted(const char* key) {
  return settings.only.empty() || std::string(key).find(settings.only) != std::string::npos;
}

void progress(const char* what) { std::fprintf(stderr, "intake_bench: %s\n", what); }

// Runs `a` and `b` in turn, `reps` times each, and keeps each side's figures.
void alternate(const std::function<double()>& a, const std::function<double()>& b, std::vector<double>& av,
               std::vector<double>& bv) {
  for (int rep = 0; rep < settings.reps; ++rep) {
    av.push_back(a());
    bv.push_back(b());
  }
}

void add_row(Row row, const std::vector<double>& values, const std::vector<double>& base) {
  row.value = spread(values);
  row.base = spread(base);
  row.ratio = row.base.median != 0 ? row.value.median / row.base.median : 0;
  rows.push_back(std::move(row));
}

// --- the figures ----------------------------------------------------------------------------

// Microseconds per test above an empty run of the same program.
double per_test_us(const std::vector<std::string>& full, const std::vector<std::string>& empty, double count) {
  const double base = run(empty).wall;
  const double wall = run(full).wall;
  return (wall - base) / count * 1e6;
}

void trivial_tests(bool one_thread) {
  const std::string n = settings.smoke ? "200" : "10000";
  const double count = std::stod(n);
  std::vector<std::string> threads;
  if (one_thread) threads = {"--test-threads", "1"};
  auto with = [&](std::vector<std::string> argv) {
    argv.insert(argv.end(), threads.begin(), threads.end());
    return argv;
  };
  std::vector<double> runner_us, floor_us;
  alternate(
      [&] {
    return per_test_us(with({bin("intake_bench_suite"), "trivial", n, "--"}),
                       with({bin("intake_bench_suite"), "trivial", "0", "--"}), count);
      },
      [&] {
    return per_test_us({bin("intake_bench_floor"), n}, {bin("intake_bench_floor"), "0"}, count);
  },
      runner_us, floor_us);
  Row row;
  row.figure = "trivial passing test, " + n + (one_thread ? " tests, 1 thread" : " tests, default threads");
  row.unit = "us/test";
  row.against = "bare thread + condvar hand-over";
  // One thread: the runner's own work per test beside the thread's; several: the driver's
  // serial part (every clone and every line) beside the floor's one-at-a-time threads.
  row.target = one_thread ? 1.2 : 0.8;
  row.note = "pretty report to /dev/null; both sides less an empty run of the same program";
  add_row(row, runner_us, floor_us);
}

// Wall time of the runner's scenario against GoogleTest's; the note gives each side's processor
// time over wall time (children included), which shows how many cores the machine lent it.
void against_gtest(const std::vector<std::string>& scenario, Row row) {
  std::vector<double> ours, peer, ours_cores, peer_cores;
  auto side = [&](const char* program, std::vector<double>& cores) {
    std::vector<std::string> argv{bin(program)};
    argv.insert(argv.end(), scenario.begin(), scenario.end());
    const Sample sample = run(argv);
    cores.push_back(sample.wall > 0 ? sample.cpu / sample.wall : 0);
    return sample.wall;
  };
  alternate([&] { return side("intake_bench_suite", ours_cores); },
            [&] { return side("intake_bench_gtest", peer_cores); }, ours, peer);
  char note[160];
  std::snprintf(note, sizeof note, "cores used (CPU time / wall, median): ours %.2f, GoogleTest %.2f",
                spread(ours_cores).median, spread(peer_cores).median);
  row.note = note;
  add_row(row, ours, peer);
}

// What the machine itself lends to work that starts processes: GoogleTest's run split into two
// shards, run side by side as two processes that share nothing, against the one whole run.
// Where starting a process does not scale over the cores (as on some virtual machines), this
// ratio stays near 1 and bounds what any parallel runner can reach on the zarn figure.
double gtest_shards_side_by_side(const std::vector<std::string>& scenario) {
  std::vector<std::string> argv{bin("intake_bench_gtest")};
  argv.insert(argv.end(), scenario.begin(), scenario.end());
  std::vector<double> whole, shards;
  for (int rep = 0; rep < settings.reps; ++rep) {
    whole.push_back(run(argv).wall);
    const Started first = start(argv, 0, {"GTEST_TOTAL_SHARDS=2", "GTEST_SHARD_INDEX=0"});
    const Started second = start(argv, 0, {"GTEST_TOTAL_SHARDS=2", "GTEST_SHARD_INDEX=1"});
    const Sample a = finish(first);
    const Sample b = finish(second);
    shards.push_back(std::max(a.wall, b.wall));
  }
  const double base = spread(whole).median;
  return base > 0 ? spread(shards).median / base : 0;
}

void zarn_tests() {
  const std::string n = settings.smoke ? "12" : "1000";
  Row row;
  row.figure = n + " tests running zarn, default threads";
  row.unit = "s";
  row.against = "GoogleTest, same tests";
  row.target = 0.6;
  against_gtest({"zarn", n}, row);
  char bound[160];
  std::snprintf(bound, sizeof bound,
                "; machine's bound: two GoogleTest shards side by side take %.2fx of one whole run",
                gtest_shards_side_by_side({"zarn", n}));
  rows.back().note += bound;
}

void cpu_tests() {
  const std::string n = settings.smoke ? "8" : "200";
  Row row;
  row.figure = n + " tests of 5 ms CPU, default threads";
  row.unit = "s";
  row.against = "GoogleTest, same bodies";
  row.target = 0.6;
  against_gtest({"cpu", n, "5"}, row);
}

// A suite of a few long tests listed after many short ones, at the default thread count: in
// table order the long ones start last and the run's tail is theirs alone; started first
// (INTAKE_TEST_SCHEDULE=longest-first, from a history one earlier run recorded) they overlap
// the short ones. Sleeps, not processor work, so the figure is the schedule's and not the
// cores'.
void schedule_tests() {
  const int long_count = settings.smoke ? 2 : 3;
  const int long_ms = settings.smoke ? 50 : 600;
  const int short_count = settings.smoke ? 10 : 60;
  const int short_ms = settings.smoke ? 5 : 20;
  char dir_template[] = "/tmp/intake_bench_history.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) {
    std::printf("schedule: cannot make a temporary directory\n");
    any_failure = true;
    return;
  }
  const std::string dir = dir_template;
  const std::string history = "INTAKE_TEST_HISTORY=" + dir + "/history";
  const std::vector<std::string> argv = {bin("intake_bench_suite"),   "mixed",
                                         std::to_string(long_count),  std::to_string(long_ms),
                                         std::to_string(short_count), std::to_string(short_ms)};
  run(argv, 0, {history});
  std::vector<double> longest_first, table_order;
  alternate(
      [&] {
    return run(argv, 0, {history, "INTAKE_TEST_SCHEDULE=longest-first"}).wall;
      },
      [&] { return run(argv).wall; }, longest_first, table_order);
  std::filesystem::remove_all(dir);

  // No order does better than the longest test alone, or all the sleeping spread evenly over
  // the threads; table order spreads the short tests, then runs the long ones in rounds.
  const long threads = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  const double total_s = (long_count * long_ms + short_count * short_ms) / 1e3;
  const double bound_s = std::max(long_ms / 1e3, total_s / static_cast<double>(threads));
  const double long_rounds = static_cast<double>((long_count + threads - 1) / threads);
  const double table_order_s =
      short_count * short_ms / 1e3 / static_cast<double>(threads) + long_rounds * long_ms / 1e3;
  char figure[160];
  std::snprintf(figure, sizeof figure, "%d x %d ms and %d x %d ms sleeps, long ones last, default threads", long_count,
                long_ms, short_count, short_ms);
  Row row;
  row.figure = figure;
  row.unit = "s";
  row.against = "same suite, table order";
  row.target = 0.9;
  char note[240];
  std::snprintf(note, sizeof note,
                "INTAKE_TEST_SCHEDULE=longest-first after one run recorded the history; on %ld threads no order "
                "beats %.2f s and table order no less than %.2f s: at best %.2fx",
                threads, bound_s, table_order_s, bound_s / table_order_s);
  row.note = note;
  add_row(row, longest_first, table_order);
}

void capture_throughput() {
  const double bytes = settings.smoke ? double(1 << 20) : double(256 << 20);
  const std::string b = std::to_string(static_cast<long long>(bytes));
  auto mb_per_s = [&](const char* scenario) {
    const double base = run({bin("intake_bench_suite"), scenario, "0"}).wall;
    const double wall = run({bin("intake_bench_suite"), scenario, b}).wall;
    return bytes / (1 << 20) / std::max(wall - base, 1e-6);
  };
  for (const char* scenario : {"capture", "printf"}) {
    std::vector<double> ours, floor;
    alternate([&] { return mb_per_s(scenario); }, [&] { return mb_per_s("ostream"); }, ours, floor);
    Row row;
    const bool raw = std::string_view(scenario) == "printf";
    row.figure =
        "capture: " + std::to_string(static_cast<long long>(bytes) >> 20) +
        (raw ? " MiB through printf (descriptor 1's pipe), 64 B writes" : " MiB through std::cout, 64 B writes");
    row.unit = "MiB/s";
    row.against = "same writes to std::ostringstream";
    row.better = Better::higher;
    row.target = 0.5;
    row.note = "each side less a run of the same test writing nothing";
    add_row(row, ours, floor);
  }
}

// Google Benchmark's CSV lines: the real time of every repetition, in seconds, by name.
std::map<std::string, std::vector<double>> run_microbench() {
  const std::string out_path = "/tmp/intake_bench_micro_" + std::to_string(::getpid()) + ".csv";
  const std::string reps = "--benchmark_repetitions=" + std::to_string(settings.reps);
  const std::string min_time = settings.smoke ? "--benchmark_min_time=0.001" : "--benchmark_min_time=0.5";
  // Interleaved repetitions, so both sides of a figure meet the same moments of the machine.
  run({bin("intake_microbench"), "--benchmark_format=csv", reps, min_time,
       "--benchmark_enable_random_interleaving=true"},
      0, {}, out_path);
  std::map<std::string, std::vector<double>> times;
  std::istringstream lines(read_file(out_path));
  ::unlink(out_path.c_str());
  std::string line;
  bool header_seen = false;
  while (std::getline(lines, line)) {
    if (!header_seen) {
      header_seen = line.starts_with("name,");
      continue;
    }
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, ',')) fields.push_back(field);
    if (fields.size() < 5) continue;
    std::string name = fields[0];
    std::erase(name, '"');
    // Aggregates are Google Benchmark's own summaries; we take our own from the repetitions.
    if (name.ends_with("_mean") || name.ends_with("_median") || name.ends_with("_stddev") || name.ends_with("_cv")) {
      continue;
    }
    // Benchmarks timed by the wall clock carry "/real_time" in their names.
    if (name.ends_with("/real_time")) name.resize(name.size() - std::string_view("/real_time").size());
    const std::string& unit = fields[4];
    const double scale = unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1.0;
    times[name].push_back(std::stod(fields[2]) * scale);
  }
  if (times.empty()) {
    std::fprintf(stderr, "intake_bench: intake_microbench printed no results\n");
    any_failure = true;
  }
  return times;
}

void spawn_and_text() {
  const bool spawn = wanted("spawn");
  const bool text = wanted("text");
  if (!spawn && !text) return;
  progress("micro-benchmarks (spawn-to-exit, text)");
  auto times = run_microbench();
  auto scaled = [&](const char* name, double factor) {
    std::vector<double> v;
    for (double t : times[name]) v.push_back(t * factor);
    return v;
  };
  if (spawn) {
    Row row;
    row.figure = "spawn-to-exit of a trivial child, Command::run";
    row.unit = "us";
    row.against = "bare posix_spawn + waitpid";
    row.target = 1.2;
    add_row(row, scaled("spawn_command_run", 1e6), scaled("spawn_posix_floor", 1e6));
  }
  if (text) {
    // Throughput in GB/s of 64 MiB; the ratio is against memcpy's throughput.
    auto gb_per_s = [&](const char* name) {
      std::vector<double> v;
      for (double t : times[name]) v.push_back(t > 0 ? double(64 << 20) / t / 1e9 : 0);
      return v;
    };
    const std::vector<double> memcpy_gbs = gb_per_s("text_memcpy");
    const std::vector<double> fresh_gbs = gb_per_s("text_copy_fresh");
    const struct {
      const char* name;
      const char* figure;
      bool fresh;
    } texts[] = {
        {"text_lossy_utf8", "lossy_utf8 returning a fresh 64 MiB string", true},
        {"text_append_lossy_utf8", "lossy UTF-8 conversion, 64 MiB ASCII", false},
        {"text_json_escape", "JSON escape, 64 MiB ASCII", false},
        {"text_json_string", "JSON string value (check + escape), 64 MiB", false},
    };
    for (const auto& t : texts) {
      Row row;
      row.figure = t.figure;
      row.unit = "GB/s";
      row.against = t.fresh ? "copy into a fresh std::string" : "memcpy into a touched buffer";
      row.better = Better::higher;
      const std::vector<double> ours = gb_per_s(t.name);
      const Spread s = spread(ours);
      if (t.fresh) {
        // The machine's floor, not the conversion's: where first touches of fresh pages are
        // dear (a virtual machine), the copy into a fresh string pays as much.
        row.note =
            "first touches of a fresh 64 MiB buffer; shows the allocation floor, the conversion itself is the row below";
      } else {
        row.note = std::string("target >= 1 GB/s: ") + (settings.smoke    ? "not judged"
                                                        : s.median >= 1.0 ? "met"
                                                                          : "MISSED");
      }
      add_row(row, ours, t.fresh ? fresh_gbs : memcpy_gbs);
    }
  }
}

void junit_memory() {
  const long long bytes = settings.smoke ? (1 << 20) : (64LL << 20);
  const std::vector<std::string> env = {"INTAKE_UNSTABLE_OPTIONS=1"};
  auto argv = [&](long long n) {
    return std::vector<std::string>{bin("intake_bench_suite"), "capture",  std::to_string(n), "--",           "-Z",
                                    "unstable-options",        "--format", "junit",           "--show-output"};
  };
  std::vector<double> extra_mib, captured_mib;
  for (int rep = 0; rep < settings.reps; ++rep) {
    const Sample base = run(argv(0), 0, env);
    const Sample full = run(argv(bytes), 0, env);
    extra_mib.push_back(static_cast<double>(full.max_rss_kib - base.max_rss_kib) / 1024.0);
    captured_mib.push_back(static_cast<double>(bytes) / (1 << 20));
  }
  Row row;
  row.figure = "JUnit run, one test with " + std::to_string(bytes >> 20) + " MiB output";
  row.unit = "MiB peak RSS";
  row.against = "the captured bytes";
  row.target = 2.0;
  row.note = "peak RSS (wait4 ru_maxrss) less that of the same run writing nothing; --show-output";
  add_row(row, extra_mib, captured_mib);
}

// One intake case whose zarn writes a large output: the case holds it once (valid UTF-8 is
// checked in place), and a failing case once more in its failure message.
void big_output_memory() {
  const long long bytes = settings.smoke ? (16LL << 20) : (1LL << 30);
  for (const bool failing : {false, true}) {
    auto env = [&](long long n) {
      return std::vector<std::string>{"INTAKE_BIN_EXE_zarn=" + bin("bench_big_zarn"),
                                      "BENCH_ZARN_BYTES=" + std::to_string(n),
                                      std::string("BENCH_ZARN_EXIT=") + (failing ? "1" : "0")};
    };
    const std::vector<std::string> argv = {bin("new_alarm_intake"), "--exact", "stdin_body_accepted"};
    const int status = failing ? 101 : 0;
    std::vector<double> ratio, one;
    for (int rep = 0; rep < settings.reps; ++rep) {
      const Sample base = run(argv, status, env(0));
      const Sample full = run(argv, status, env(bytes));
      ratio.push_back(static_cast<double>(full.max_rss_kib - base.max_rss_kib) * 1024.0 / static_cast<double>(bytes));
      one.push_back(1.0);
    }
    Row row;
    row.figure = std::string(failing ? "failing" : "passing") + " intake case, zarn writing " +
                 std::to_string(bytes >> 20) + " MiB to stdout";
    row.unit = "peak RSS / bytes";
    row.against = "the bytes written";
    row.target = 0.02;
    row.note = failing ? "peak RSS (wait4 ru_maxrss) less that of the same run writing nothing; the run keeps the "
                         "first and last MiB, which the failure message carries"
                       : "peak RSS (wait4 ru_maxrss) less that of the same run writing nothing; the run keeps the "
                         "first and last MiB";
    add_row(row, ratio, one);
  }
}

// A failing intake case whose zarn writes without measure to standard error, where the
// markers are searched and which the failure message shows: the run's peak memory must not
// grow with what the child writes, so the large run's peak is set against a small one's.
void failing_stderr_memory() {
  const long long bytes = settings.smoke ? (16LL << 20) : (512LL << 20);
  const long long small = 8LL << 20;
  auto env = [&](long long n) {
    return std::vector<std::string>{"INTAKE_BIN_EXE_zarn=" + bin("bench_big_zarn"),
                                    "BENCH_ZARN_BYTES=" + std::to_string(n), "BENCH_ZARN_STREAM=2",
                                    "BENCH_ZARN_EXIT=1"};
  };
  const std::vector<std::string> argv = {bin("new_alarm_intake"), "--exact", "stdin_body_accepted"};
  std::vector<double> large_mib, small_mib;
  for (int rep = 0; rep < settings.reps; ++rep) {
    large_mib.push_back(static_cast<double>(run(argv, 101, env(bytes)).max_rss_kib) / 1024.0);
    small_mib.push_back(static_cast<double>(run(argv, 101, env(small)).max_rss_kib) / 1024.0);
  }
  Row row;
  row.figure = "failing intake case, zarn writing " + std::to_string(bytes >> 20) + " MiB to stderr";
  row.unit = "MiB peak RSS";
  row.against = "the same, writing " + std::to_string(small >> 20) + " MiB";
  row.target = 1.1;
  row.note = "peak RSS (wait4 ru_maxrss) of the whole run; the run keeps the first and last MiB of each output";
  add_row(row, large_mib, small_mib);
}

void intake_suite() {
  const char* cases[] = {"message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"};
  std::vector<double> whole, empty;
  std::map<std::string, std::vector<double>> alone;
  for (int rep = 0; rep < settings.reps; ++rep) {
    whole.push_back(run({bin("new_alarm_intake")}).wall * 1e3);
    for (const char* name : cases) alone[name].push_back(run({bin("new_alarm_intake"), "--exact", name}).wall * 1e3);
    empty.push_back(run({bin("new_alarm_intake"), "--exact", "no_such_test"}).wall * 1e3);
  }
  // The slowest case by its median, with all its repetitions.
  std::string slowest = cases[0];
  for (const char* name : cases) {
    if (spread(alone[name]).median > spread(alone[slowest]).median) slowest = name;
  }
  Row row;
  row.figure = "intake suite, 3 cases, default threads";
  row.unit = "ms";
  row.against = "slowest case alone";
  row.target = 1.3;
  // Three cases on T threads take ceil(3 / T) rounds: with the process's own start and end S
  // (an empty run) and a case's time C (the slowest alone less S), no runner does better than
  // (S + rounds * C) / (S + C).
  const long threads = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  const long rounds = (3 + threads - 1) / threads;
  const double s_ms = spread(empty).median;
  const double c_ms = std::max(spread(alone[slowest]).median - s_ms, 0.0);
  char bound[160];
  std::snprintf(bound, sizeof bound,
                "; empty run S %.1f ms, case C %.1f ms: %ld rounds on %ld threads bound the ratio at %.2fx", s_ms, c_ms,
                rounds, threads, (s_ms + static_cast<double>(rounds) * c_ms) / std::max(s_ms + c_ms, 1e-9));
  row.note = "slowest alone: " + slowest + bound;
  add_row(row, whole, alone[slowest]);
}

// --- a process per test ---------------------------------------------------------------------

// Starts argv `count` times, at most `width` at once, starting the next as soon as one ends, and
// waits for them all: the floor of any runner that gives each test a process of its own. Wall
// time in seconds; `cpu` gets the processor time of those children.
double spawn_many(const std::vector<std::string>& argv, int count, int width, double& cpu) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment({});
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  const auto begin = std::chrono::steady_clock::now();
  int started = 0, running = 0, failed = 0;
  cpu = 0;
  while (started < count || running > 0) {
    while (started < count && running < width) {
      pid_t pid = -1;
      if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
        ++failed;
      } else {
        ++running;
      }
      ++started;
    }
    if (running == 0) break;
    int status = 0;
    rusage usage{};
    const pid_t ended = ::wait4(-1, &status, 0, &usage);
    if (ended < 0) {
      if (errno == EINTR) continue;
      break;
    }
    --running;
    cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  posix_spawn_file_actions_destroy(&actions);
  if (failed > 0) {
    any_failure = true;
    std::fprintf(stderr, "intake_bench: %d of %d runs of %s failed\n", failed, count, argv[0].c_str());
  }
  return wall;
}

// A CTest directory of `count` tests, each running one trivial test of the bench suite alone
// (`--exact`), as a project that hands its tests to CTest one process each would have it.
std::string write_ctest_dir(int count) {
  char dir_template[] = "/tmp/intake_bench_ctest.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return "";
  const std::string dir = dir_template;
  std::ofstream out(dir + "/CTestTestfile.cmake");
  const std::string n = std::to_string(count);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "trivial_%06d", i);
    out << "add_test([=[" << name << "]=] \"" << bin("intake_bench_suite") << "\" \"trivial\" \"" << n
        << "\" \"--\" \"--exact\" \"" << name << "\")\n";
  }
  return dir;
}

double ratio_of(const std::vector<double>& a, const std::vector<double>& b) {
  const double base = spread(b).median;
  return base > 0 ? spread(a).median / base : 0;
}

void isolated_tests() {
  const int count = settings.smoke ? 20 : 200;
  const std::string n = std::to_string(count);
  const std::string ctest_dir = write_ctest_dir(count);
  if (ctest_dir.empty()) {
    std::printf("isolation: cannot make a temporary directory\n");
    any_failure = true;
    return;
  }
  const std::vector<std::string> isolated = {bin("intake_bench_suite"), "trivial", n, "--", "--test-threads", "2"};
  const std::vector<std::string> ctest = {"/usr/bin/ctest", "--test-dir", ctest_dir, "-j2", "--no-tests=error"};
  const std::vector<std::string> empty_selection = {
      bin("intake_bench_suite"), "trivial", n, "--", "--exact", "no_such_test"};
  std::vector<double> ours, floor, peer, empty, ours_cpu, floor_cpu, peer_cpu, empty_cpu;
  for (int rep = 0; rep < settings.reps; ++rep) {
    const Sample own = run(isolated, 0, {"INTAKE_TEST_ISOLATE=1"});
    ours.push_back(own.wall);
    ours_cpu.push_back(own.cpu);
    double cpu = 0;
    floor.push_back(spawn_many({bin("intake_bench_suite"), "exit"}, count, 2, cpu));
    floor_cpu.push_back(cpu);
    empty.push_back(spawn_many(empty_selection, count, 2, cpu));
    empty_cpu.push_back(cpu);
    const Sample theirs = run(ctest);
    peer.push_back(theirs.wall);
    peer_cpu.push_back(theirs.cpu);
  }
  std::filesystem::remove_all(ctest_dir);

  const std::string figure = n + " trivial tests isolated, --test-threads 2";
  Row row;
  row.figure = figure;
  row.unit = "s";
  row.against = "spawning its executable, 2 at once";
  row.target = 1.3;
  char note[480];
  const double empty_s = spread(empty).median;
  std::snprintf(note, sizeof note,
                "INTAKE_TEST_ISOLATE=1, whole process; floor: the same executable started %sx, ending before its "
                "runner starts. Started %sx with an empty selection instead (the runner's start-up): median %.3f s, "
                "ratio %.2fx. CPU s (median, children included): isolated %.3f, floor %.3f (%.2fx; steadier than wall "
                "time on a busy machine), empty selections %.3f",
                n.c_str(), n.c_str(), empty_s, empty_s > 0 ? spread(ours).median / empty_s : 0, spread(ours_cpu).median,
                spread(floor_cpu).median, ratio_of(ours_cpu, floor_cpu), spread(empty_cpu).median);
  row.note = note;
  add_row(row, ours, floor);

  Row against_ctest;
  against_ctest.figure = figure;
  against_ctest.unit = "s";
  against_ctest.against = "ctest -j2, same tests (--exact each)";
  against_ctest.target = 0.5;
  std::snprintf(note, sizeof note,
                "whole process; CPU s (median, children included): isolated %.3f, ctest %.3f (%.2fx)",
                spread(ours_cpu).median, spread(peer_cpu).median, ratio_of(ours_cpu, peer_cpu));
  against_ctest.note = note;
  add_row(against_ctest, ours, peer);
}

// A run that selects nothing: the runner's own start-up and end, against the same executable
// ending before its runner starts. Runs one after another, many to a sample, so that the
// figure is not one spawn's noise.
void empty_run() {
  const int count = settings.smoke ? 10 : 100;
  const std::vector<std::string> empty_selection = {
      bin("intake_bench_suite"), "trivial", "200", "--", "--exact", "no_such_test"};
  std::vector<double> ours, floor;
  double cpu = 0;
  alternate([&] { return spawn_many(empty_selection, count, 1, cpu) / count * 1e3; },
            [&] {
    return spawn_many({bin("intake_bench_suite"), "exit"}, count, 1, cpu) / count * 1e3;
  },
            ours, floor);
  Row row;
  row.figure = "empty run: nothing selected of 200 tests";
  row.unit = "ms";
  row.against = "its executable ending at once";
  row.target = 1.3;
  row.note = "whole process, one after another, " + std::to_string(count) +
             " runs a sample; the floor ends before it builds its table and starts the runner";
  add_row(row, ours, floor);
}

// --- build time -----------------------------------------------------------------------------

// One generated file of N tests in a framework's own style, each comparing an int.
void write_generated(const std::string& path, const char* head, const char* test, const char* tail, int n) {
  std::ofstream out(path);
  out << head << "\n\n";
  char text[256];
  for (int i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, test, i, i, i);
    out << text << "\n";
  }
  out << tail;
}

// The compiler's processor time for a generated file of 1,000 tests declared with our macros
// (each registering itself, and the file's main) against the same tests in GoogleTest and, when its header
// is installed, doctest. Processor time, not wall time: a compile is one thread, and on a shared
// machine its wall time is mostly the neighbours'.
void build_time() {
  const int n = settings.smoke ? 20 : 1000;
  char dir_template[] = "/tmp/intake_bench_build.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) {
    std::printf("build time: cannot make a temporary directory\n");
    any_failure = true;
    return;
  }
  const std::string dir = dir_template;
  write_generated(dir + "/ours.cpp", "#include \"runner/suite.hpp\"",
                  "INTAKE_TEST(test_%04d) {\n  const int value = %d;\n  INTAKE_CHECK_EQ(value, %d);\n}\n",
                  "INTAKE_TEST_MAIN()\n", n);
  write_generated(dir + "/gtest.cpp", "#include <gtest/gtest.h>",
                  "TEST(Generated, Test%04d) {\n  const int value = %d;\n  EXPECT_EQ(value, %d);\n}\n", "", n);
  write_generated(dir + "/doctest.cpp", "#include <doctest/doctest.h>",
                  "TEST_CASE(\"test_%04d\") {\n  const int value = %d;\n  CHECK(value == %d);\n}\n", "", n);
  auto compile = [&](const char* file, const char* include) {
    const Sample sample =
        run({INTAKE_BENCH_CXX, "-std=c++20", "-O2", "-I", include, "-c", dir + "/" + file, "-o", dir + "/out.o"});
    return sample.cpu;
  };
  std::vector<double> ours, gtest, doctest;
  alternate([&] { return compile("ours.cpp", INTAKE_BENCH_RUNNER_INCLUDE); },
            [&] { return compile("gtest.cpp", INTAKE_BENCH_GTEST_INCLUDE); }, ours, gtest);
  const bool have_doctest = std::ifstream(std::string(INTAKE_BENCH_DOCTEST_INCLUDE) + "/doctest/doctest.h").good();
  if (have_doctest) {
    for (int rep = 0; rep < settings.reps; ++rep)
      doctest.push_back(compile("doctest.cpp", INTAKE_BENCH_DOCTEST_INCLUDE));
  }
  for (const char* file : {"ours.cpp", "gtest.cpp", "doctest.cpp", "out.o"}) ::unlink((dir + "/" + file).c_str());
  ::rmdir(dir.c_str());

  Row row;
  row.figure = "build: " + std::to_string(n) + " generated tests in one file, g++ -O2 -c";
  row.unit = "s CPU";
  row.against = "GoogleTest, same tests";
  row.target = 0.5;
  if (have_doctest) {
    const double d = spread(doctest).median;
    char note[160];
    std::snprintf(note, sizeof note, "doctest (Debian doctest-dev), same tests: median %.2f s; ours / doctest %.2fx", d,
                  d > 0 ? spread(ours).median / d : 0.0);
    row.note = note;
  } else {
    row.note = "doctest: header not installed (Debian doctest-dev), not measured";
  }
  add_row(row, ours, gtest);
}

void print_load(const char* when) {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f (%ld cores)\n", when, load[0], load[1], load[2],
                ::sysconf(_SC_NPROCESSORS_ONLN));
  }
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: intake_bench [--smoke] [--reps N] [--only WORD]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") {
      settings.smoke = true;
    } else if (arg == "--reps" && i + 1 < argc) {
      settings.reps = std::atoi(argv[++i]);
      if (settings.reps < 1) usage();
    } else if (arg == "--only" && i + 1 < argc) {
      settings.only = argv[++i];
    } else {
      usage();
    }
  }
  if (settings.smoke) settings.reps = std::min(settings.reps, 2);

  std::printf("intake_bench: %s, %d repetitions\n", settings.smoke ? "smoke run (figures not judged)" : "full run",
              settings.reps);
  print_load("at start");
  std::fflush(stdout);

  if (wanted("trivial1")) {
    progress("trivial tests, one thread");
    trivial_tests(true);
  }
  if (wanted("trivialN")) {
    progress("trivial tests, default threads");
    trivial_tests(false);
  }
  if (wanted("zarn")) {
    progress("tests running zarn");
    zarn_tests();
  }
  if (wanted("cpu")) {
    progress("CPU-bound tests");
    cpu_tests();
  }
  if (wanted("schedule")) {
    progress("mixed durations, longest first against table order");
    schedule_tests();
  }
  spawn_and_text();
  if (wanted("capture")) {
    progress("capture throughput");
    capture_throughput();
  }
  if (wanted("junit")) {
    progress("JUnit peak memory");
    junit_memory();
  }
  if (wanted("bigout")) {
    progress("intake case with a large output");
    big_output_memory();
  }
  if (wanted("bigerr")) {
    progress("failing intake case writing to standard error");
    failing_stderr_memory();
  }
  if (wanted("intake")) {
    progress("intake suite");
    intake_suite();
  }
  if (wanted("empty")) {
    progress("a run that selects nothing");
    empty_run();
  }
  if (wanted("isolate")) {
    progress("a process per test, against spawning and against CTest");
    isolated_tests();
  }
  if (wanted("build")) {
    progress("build time of a generated file");
    build_time();
  }

  print_table();
  print_load("at end");
  if (any_failure) std::printf("\nintake_bench: some programs failed (see above); their figures are not valid\n");
  return any_failure ? 1 : 0;
}
