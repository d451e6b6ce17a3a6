// The child that the command-runner tests start. One mode a run:
//   args A...       writes each argument followed by a NUL byte to standard output
//   env NAME...     writes "NAME=value" or "NAME unset" and a line feed for each name
//   flood MIB       writes MIB MiB of pattern_byte(i) to standard output and standard error,
//                   alternating in 64 KiB pieces so that both pipes fill at the same time
//   cat             copies standard input to standard output; its length to standard error
//   exit CODE       exits with CODE (a 32-bit value)
//   signal N        kills itself with signal N (POSIX)
//   fds             lists its open descriptors, one a line (POSIX)
//   state           what it started with (POSIX): the SigBlk and SigIgn lines of
//                   /proc/self/status, whether it leads its session and its process group,
//                   whether it can open /dev/tty, and its parent-death signal
//   leave-helper    starts a process in its own group that holds none of its outputs and
//                   sleeps for a minute, writes that process's pid, and exits (POSIX)
//   refusing-home BASE MODE [at-crash]
//                   as a user that file modes bind (uid 65534 when started as root; POSIX):
//                   makes a TempDir in BASE, fills it, gives two directories inside it and the
//                   home itself MODE (octal), drops it (or removes it as a crash would), and
//                   writes "gone" or "left" for what remains
//   intruded-home BASE INTRUDER
//                   as that user: makes a TempDir in BASE, moves the directory INTRUDER
//                   into it as `intruder`, drops it, and writes its path (POSIX)
//   crash-owning BASE COUNT HOW
//                   takes crash notices (each writes "noticed WHAT"), makes COUNT TempDirs in
//                   BASE, then: segv or quit raises that signal; fork-abort has a fork()ed
//                   child abort and then writes how it ended and how many homes remain (POSIX)
// A watchdog ends the child with status 99 after two minutes, so that a runner that never
// closes the input fails the test instead of hanging it.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/args.hpp"
#include "platform/crash.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/stdio.hpp"
#include "platform/tempdir.hpp"
#include "owned_registry.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

char pattern_byte(std::size_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

void out(std::string_view bytes) { (void)platform::write_all(platform::StdStream::out, bytes); }

#ifndef _WIN32
int gone_or_left(const std::string& path) {
  struct stat st {};
  out(::lstat(path.c_str(), &st) == 0 ? "left\n" : "gone\n");
  return 0;
}
#endif
void err(std::string_view bytes) { (void)platform::write_all(platform::StdStream::err, bytes); }

int flood(std::size_t mib) {
  constexpr std::size_t piece = 64 * 1024;
  std::string block;
  const std::size_t total = mib * 1024 * 1024;
  for (std::size_t at = 0; at < total; at += piece) {
    block.clear();
    for (std::size_t i = at; i < at + piece && i < total; ++i) block.push_back(pattern_byte(i));
    if (platform::write_all(platform::StdStream::out, block)) return 3;
    if (platform::write_all(platform::StdStream::err, block)) return 4;
  }
  return 0;
}

int cat() {
  std::string input;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) input.append(buf, n);
  out(input);
  err(std::to_string(input.size()));
  return 0;
}

int list_fds() {
#ifndef _WIN32
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 5;
  const int own = dirfd(dir);
  std::string list;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == own) continue;
    list += name + "\n";
  }
  closedir(dir);
  out(list);
  return 0;
#else
  return 5;
#endif
}

#ifndef _WIN32
int report_state() {
  std::string report;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) report += line + "\n";
  }
  report += ::getsid(0) == ::getpid() ? "session leader\n" : "in another's session\n";
  report += ::getpgid(0) == ::getpid() ? "group leader\n" : "in another's group\n";
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  report += tty < 0 ? "no terminal\n" : "terminal\n";
  int death_signal = 0;
  ::prctl(PR_GET_PDEATHSIG, &death_signal);
  report += "parent-death signal " + std::to_string(death_signal) + "\n";
  out(report);
  return 0;
}

int leave_helper() {
  const pid_t helper = ::fork();
  if (helper < 0) return 5;
  if (helper == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::sleep(60);
    ::_exit(0);
  }
  out(std::to_string(helper));
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // Before anything here changes a signal.
  if (argc == 2 && std::string(argv[1]) == "state") return report_state();
#endif
  platform::prepare_standard_streams();
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    std::_Exit(99);
  }).detach();

  auto parsed = platform::process_arguments(argc, argv);
  const std::vector<std::string>& args = parsed.args;
  if (args.size() < 2) return 2;
  const std::string& mode = args[1];
  if (mode == "args") {
    std::string all;
    for (std::size_t i = 2; i < args.size(); ++i) all += args[i] + '\0';
    out(all);
    return 0;
  }
  if (mode == "env") {
    std::string all;
    for (std::size_t i = 2; i < args.size(); ++i) {
      auto value = platform::env_get(args[i]);
      all += value ? args[i] + "=" + value->text + "\n" : args[i] + " unset\n";
    }
    out(all);
    return 0;
  }
  if (mode == "flood" && args.size() == 3) return flood(std::stoul(args[2]));
  if (mode == "cat") return cat();
  if (mode == "exit" && args.size() == 3) std::exit(static_cast<int>(std::stoul(args[2])));
  if (mode == "signal" && args.size() == 3) {
    int sig = std::stoi(args[2]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return 6;
  }
  if (mode == "fds") return list_fds();
#ifndef _WIN32
  if (mode == "leave-helper") return leave_helper();
  if (mode == "refusing-home" && (args.size() == 4 || (args.size() == 5 && args[4] == "at-crash"))) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 5;
    ::setenv("TMPDIR", args[2].c_str(), 1);
    std::string path;
    {
      auto made = platform::TempDir::create();
      if (!made) return 4;
      const platform::TempDir home = std::move(made).value();
      path = home.path();
      if (platform::create_dir_all(path + "/a/b") || platform::write_file(path + "/a/b/file", "x") ||
          platform::write_file(path + "/a/file", "y")) {
        return 4;
      }
      const auto dir_mode = static_cast<mode_t>(std::stoul(args[3], nullptr, 8));
      if (::chmod((path + "/a/b").c_str(), dir_mode) != 0 || ::chmod((path + "/a").c_str(), dir_mode) != 0 ||
          ::chmod(path.c_str(), dir_mode) != 0) {
        return 4;
      }
      // Judged before the TempDir's own removal, which would otherwise hide a failure.
      if (args.size() == 5) {
        platform::detail::remove_tree_at_crash(path.c_str());
        return gone_or_left(path);
      }
    }
    return gone_or_left(path);
  }
  if (mode == "crash-owning" && args.size() == 5) {
    ::setenv("TMPDIR", args[2].c_str(), 1);
    platform::install_crash_notice([](std::string_view what) noexcept {
      platform::write_in_crash(platform::StdStream::err, "noticed ");
      platform::write_in_crash(platform::StdStream::err, what);
      platform::write_in_crash(platform::StdStream::err, "\n");
    });
    std::vector<platform::TempDir> homes;
    for (unsigned long i = 0; i < std::stoul(args[3]); ++i) {
      auto made = platform::TempDir::create();
      if (!made) return 4;
      homes.push_back(std::move(made).value());
    }
    const std::string& how = args[4];
    if (how == "segv") std::raise(SIGSEGV);
    if (how == "quit") std::raise(SIGQUIT);
    if (how != "fork-abort") return 2;
    const pid_t child = ::fork();
    if (child == 0) std::abort();
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 4;
    std::size_t left = 0;
    for (const platform::TempDir& home : homes) left += platform::exists(home.path()) ? 1 : 0;
    out("child killed by " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "; homes left " +
        std::to_string(left) + "\n");
    return 0;
  }
  if (mode == "intruded-home" && args.size() == 4) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 5;
    ::setenv("TMPDIR", args[2].c_str(), 1);
    auto made = platform::TempDir::create();
    if (!made) return 4;
    const platform::TempDir home = std::move(made).value();
    if (::rename(args[3].c_str(), (home.path() + "/intruder").c_str()) != 0) return 4;
    out(home.path());
    return 0;
  }
#endif
  return 2;
}
