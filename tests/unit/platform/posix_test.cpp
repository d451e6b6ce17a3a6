// Behaviour that only POSIX has: signals, file modes, descriptors, argv bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "helpers.hpp"
#include "platform/args.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/owned.hpp"
#include "platform/process.hpp"
#include "platform/stdio.hpp"
#include "platform/tempdir.hpp"
#include "platform/thread.hpp"
#include "test_env.hpp"

namespace {

using platform::Command;
using platform_test::child_path;

TEST(PosixCommand, SignalDeathIsNeverSuccess) {
  for (int sig : {SIGKILL, SIGTERM}) {
    auto out = Command(child_path()).arg("signal").arg(std::to_string(sig)).run();
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value().status.code, 0x100u + static_cast<unsigned>(sig));
    EXPECT_FALSE(out.value().status.success());
  }
}

TEST(PosixCommand, NameWithoutSlashSearchesPath) {
  auto out = Command("sh").arg("-c").arg("echo \"$0\"; exit 7").run();
  ASSERT_TRUE(out.ok()) << out.error().debug();
  EXPECT_EQ(out.value().stdout_bytes, "sh\n");
  EXPECT_EQ(out.value().status.code, 7u);
}

// A child that exits without reading its input makes our write fail with EPIPE. The caller's
// signal mask comes back as it was, with no SIGPIPE left pending, whether the caller had
// SIGPIPE unblocked (a pending one would kill this process on unblocking) or blocked.
TEST(PosixCommand, EarlyExitLeavesCallersSignalsAsTheyWere) {
  for (bool blocked : {false, true}) {
    sigset_t pipe_only, before, after, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipe_only, &before);
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    auto out = Command(child_path()).arg("exit").arg("3").stdin_bytes(std::string(4 << 20, 'x')).run();
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    sigpending(&pending);
    pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value().status.code, 3u);
    EXPECT_EQ(sigismember(&after, SIGPIPE), blocked ? 1 : 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "blocked before the run: " << blocked;
  }
}

// Whatever this process blocks or ignores, a child starts with nothing blocked and nothing
// ignored, in a session and a group of its own (no terminal to be stopped by), and set to die
// with the thread that started it.
TEST(PosixCommand, ChildStartsClean) {
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE}) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  struct sigaction ignore {
  }, pipe_before{}, usr2_before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipe_before);
  sigaction(SIGUSR2, &ignore, &usr2_before);
  auto out = Command(child_path()).arg("state").run();
  sigaction(SIGUSR2, &usr2_before, nullptr);
  sigaction(SIGPIPE, &pipe_before, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(out.ok()) << out.error().debug();
  EXPECT_EQ(out.value().stdout_bytes,
            "SigBlk:\t0000000000000000\n"
            "SigIgn:\t0000000000000000\n"
            "session leader\n"
            "group leader\n"
            "no terminal\n"
            "parent-death signal 9\n");
  EXPECT_EQ(out.value().status.code, 0u);
}

// A helper that the child leaves running in its group is killed when the child is reaped. This
// process adopts the orphan meanwhile, so it can see how the helper ended.
TEST(PosixCommand, HelperLeftInTheGroupEndsWithTheChild) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto out = Command(child_path()).arg("leave-helper").run();
  int status = 0;
  const pid_t helper = out.ok() ? static_cast<pid_t>(std::stoi(out.value().stdout_bytes)) : -1;
  const pid_t waited = helper > 0 ? ::waitpid(helper, &status, 0) : -1;
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(out.ok()) << out.error().debug();
  ASSERT_EQ(waited, helper);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

std::set<int> inheritable_fds_of_this_process() {
  std::set<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(fd);
  }
  return fds;
}

// While other threads spawn children of their own, a child sees only its three standard
// streams (and what this process deliberately leaves inheritable): no pipe end of another
// run leaks into it.
TEST(PosixCommand, NoPipeEndLeaksIntoOtherChildren) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int t = 0; t < 2; ++t) {
    busy.emplace_back([&stop] {
      while (!stop) (void)Command(child_path()).arg("cat").stdin_bytes("x").run();
    });
  }
  std::set<int> expected = inheritable_fds_of_this_process();
  expected.insert({0, 1, 2});
  for (int i = 0; i < 30; ++i) {
    auto out = Command(child_path()).arg("fds").run();
    ASSERT_TRUE(out.ok());
    std::set<int> seen;
    std::istringstream lines(out.value().stdout_bytes);
    for (std::string line; std::getline(lines, line);) seen.insert(std::stoi(line));
    EXPECT_EQ(seen, expected) << out.value().stdout_bytes;
  }
  stop = true;
  for (auto& t : busy) t.join();
}

// Writes to our own standard output with fd 1 pointed elsewhere for the duration.
class RedirectedStdout {
 public:
  explicit RedirectedStdout(int fd) : saved_(dup(1)) {
    fflush(stdout);
    dup2(fd, 1);
  }
  ~RedirectedStdout() {
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(PosixStdio, WriteAllErrors) {
  platform::prepare_standard_streams();  // SIGPIPE ignored: a closed pipe is an error value
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  platform::IoStatus broken;
  {
    RedirectedStdout redirect(fds[1]);
    broken = platform::write_all(platform::StdStream::out, "lost");
  }
  close(fds[1]);
  ASSERT_TRUE(broken.has_value());
  EXPECT_EQ(broken->debug(), "IoError { kind: broken pipe, code: 32, message: \"Broken pipe\" }");

  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  platform::IoStatus no_space;
  {
    RedirectedStdout redirect(full);
    no_space = platform::write_all(platform::StdStream::out, "lost");
  }
  close(full);
  ASSERT_TRUE(no_space.has_value());
  EXPECT_EQ(no_space->debug(), "IoError { kind: other, code: 28, message: \"No space left on device\" }");
}

TEST(PosixStdio, WriteAllWritesEverything) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes(3 * 65536 + 17, 'z');
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
  });
  platform::IoStatus status;
  {
    RedirectedStdout redirect(fds[1]);
    status = platform::write_all(platform::StdStream::out, bytes);
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_FALSE(status.has_value());
  EXPECT_TRUE(received == bytes);
}

TEST(PosixTempDir, OwnerOnlyInTmpdir) {
  auto base = platform::TempDir::create();
  ASSERT_TRUE(base.ok());
  test_support::EnvGuard env;
  env.set("TMPDIR", base.value().path());
  auto dir = platform::TempDir::create();
  env.set("TMPDIR", base.value().path() + "/missing");
  auto failed = platform::TempDir::create();

  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(std::filesystem::path(dir.value().path()).parent_path(), base.value().path());
  struct stat st {};
  ASSERT_EQ(stat(dir.value().path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, platform::ErrorKind::not_found);
}

// Removal takes symbolic links, not what they point to.
TEST(PosixTempDir, RemovalKeepsLinkTargets) {
  auto outside = platform::TempDir::create();
  ASSERT_TRUE(outside.ok());
  const std::string target = outside.value().path() + "/keep";
  ASSERT_FALSE(platform::write_file(target, "kept"));
  std::string path;
  {
    auto dir = platform::TempDir::create();
    ASSERT_TRUE(dir.ok());
    path = dir.value().path();
    ASSERT_EQ(symlink(target.c_str(), (path + "/file-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.value().path().c_str(), (path + "/dir-link").c_str()), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(platform::is_regular_file(target));
}

std::string thread_name() {
  char buf[64] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(PosixThread, NamesCutAtFifteenBytesOnACharacterBoundary) {
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"stdin_body_accepted", "stdin_body_acce"},
      {"short", "short"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"abcdefghijklmn\xE2\x82\xAC", "abcdefghijklmn"},
  };
  for (const auto& c : cases) {
    std::string shown;
    std::thread([&] {
      platform::set_current_thread_os_name(c.name);
      shown = thread_name();
    }).join();
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(PosixThread, IdIsTheKernelsThreadId) {
  EXPECT_EQ(platform::current_thread_id(), static_cast<std::uint64_t>(gettid()));
}

TEST(PosixArgs, FirstInvalidArgumentReported) {
  std::string a0 = "prog", a1 = "ok \xC3\xBC", a2 = "bad\xFF", a3 = "\xC0";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  auto parsed = platform::process_arguments(4, argv);
  ASSERT_TRUE(parsed.error.has_value());
  EXPECT_EQ(parsed.error->index, 2u);
  EXPECT_EQ(parsed.error->lossy, "bad\xEF\xBF\xBD");
  char* good[] = {a0.data(), a1.data(), nullptr};
  auto fine = platform::process_arguments(2, good);
  EXPECT_FALSE(fine.error.has_value());
  EXPECT_EQ(fine.args, (std::vector<std::string>{"prog", "ok \xC3\xBC"}));
}

TEST(PosixEnv, InvalidValueIsLossyAndNotText) {
  test_support::EnvGuard env;
  env.set("INTAKE_PX_BYTES", "a\xFF");
  auto value = platform::env_get("INTAKE_PX_BYTES");
  ASSERT_TRUE(value.has_value());
  EXPECT_FALSE(value->valid);
  EXPECT_EQ(value->text, "a\xEF\xBF\xBD");
  EXPECT_FALSE(platform::env_text("INTAKE_PX_BYTES").has_value());
}

TEST(PosixIoError, FromOs) {
  EXPECT_EQ(platform::IoError::from_os(ENOENT).debug(),
            "IoError { kind: not found, code: 2, message: \"No such file or directory\" }");
  EXPECT_EQ(platform::IoError::from_os(EACCES).kind, platform::ErrorKind::permission_denied);
  EXPECT_EQ(platform::IoError::from_os(EEXIST).kind, platform::ErrorKind::already_exists);
}

// Errors of the temporary-directory facility name the directory they were making in: a TMPDIR
// that is missing or is a file is the usual cause.
TEST(PosixTempDir, ErrorsNameTheDirectory) {
  auto scratch_made = platform::TempDir::create();
  ASSERT_TRUE(scratch_made);
  const platform::TempDir scratch = std::move(scratch_made).value();
  const std::string file = scratch.path() + "/file";
  ASSERT_FALSE(platform::write_file(file, "x"));
  const struct {
    const char* what;
    std::string tmpdir;
    int code;
  } cases[] = {
      {"missing", scratch.path() + "/missing", ENOENT},
      {"a file", file, ENOTDIR},
  };
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved == nullptr ? "" : saved;
  for (const auto& c : cases) {
    ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
    auto made = platform::TempDir::create();
    if (saved == nullptr) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", saved_value.c_str(), 1);
    }
    ASSERT_FALSE(made) << c.what;
    platform::IoError expected = platform::IoError::from_os(c.code);
    expected.message = "cannot make a temporary directory in `" + c.tmpdir + "`: " + expected.message;
    EXPECT_EQ(made.error().debug(), expected.debug()) << c.what;
  }
}

// A home whose directories a test (or zarn) made read-only, unreadable or unsearchable is
// still removed whole, and quietly, also by the removal a crash makes: a directory that
// refuses gets its owner's access back.
// The child works as a user that file modes bind, in a base directory anyone may write.
TEST(PosixTempDir, DirectoriesThatRefuseAreRemovedToo) {
  auto scratch_made = platform::TempDir::create();
  ASSERT_TRUE(scratch_made);
  const platform::TempDir scratch = std::move(scratch_made).value();
  const std::string base = scratch.path() + "/base";
  ASSERT_FALSE(platform::create_dir_all(base));
  ASSERT_EQ(::chmod(base.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  for (const char* how : {"dropped", "at-crash"}) {
    for (const char* mode : {"0500", "0300", "0600", "0000"}) {
      std::vector<std::string> args{"refusing-home", base, mode};
      if (std::string(how) == "at-crash") args.emplace_back(how);
      auto out = Command(child_path()).args(args).run();
      ASSERT_TRUE(out) << out.error().debug();
      EXPECT_EQ(out.value().status.code, 0u) << how << " " << mode;
      EXPECT_EQ(out.value().stdout_bytes, "gone\n") << how << " " << mode;
      EXPECT_EQ(out.value().stderr_bytes, "") << how << " " << mode;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(base));
}

// What the owner cannot remove even with its access back (here a file of another user in a
// sticky directory inside the home) stays, and is named on standard error, once.
TEST(PosixTempDir, WhatCannotBeRemovedIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file the child cannot remove";
  auto scratch_made = platform::TempDir::create();
  ASSERT_TRUE(scratch_made);
  const platform::TempDir scratch = std::move(scratch_made).value();
  const std::string base = scratch.path() + "/base";
  const std::string from = scratch.path() + "/from";
  ASSERT_FALSE(platform::create_dir_all(base));
  ASSERT_FALSE(platform::create_dir_all(from + "/intruder"));
  ASSERT_FALSE(platform::write_file(from + "/intruder/file", "kept"));
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(base.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(from.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((from + "/intruder").c_str(), 01777), 0);
  auto out = Command(child_path()).args({"intruded-home", base, from + "/intruder"}).run();
  ASSERT_TRUE(out) << out.error().debug();
  ASSERT_EQ(out.value().status.code, 0u) << out.value().stderr_bytes;
  const std::string home = out.value().stdout_bytes;
  EXPECT_EQ(out.value().stderr_bytes,
            "warning: could not remove `" + home + "/intruder/file`: " + std::strerror(EPERM) + "\n");
  EXPECT_TRUE(std::filesystem::exists(home + "/intruder/file"));
}

// A crash ends every home the process owns, however many (more than one block of the slots a
// crash handler reads), after one notice; SIGQUIT is such a crash. A fork()ed child's abort is
// its own: no notice, and the homes of the process it was forked from stay.
TEST(PosixCrash, EndsEveryHomeOnceAndOnlyInTheOriginalProcess) {
  struct Case {
    const char* how;
    std::uint32_t status;
    std::string out;
    std::string err;
    bool emptied;
  };
  const Case cases[] = {
      {"segv", 0x100u + SIGSEGV, "", "noticed SIGSEGV (segmentation fault)\n", true},
      {"quit", 0x100u + SIGQUIT, "", "noticed SIGQUIT (quit)\n", true},
      {"fork-abort", 0, "child killed by " + std::to_string(SIGABRT) + "; homes left 300\n", "", false},
  };
  for (const Case& c : cases) {
    auto scratch_made = platform::TempDir::create();
    ASSERT_TRUE(scratch_made);
    const platform::TempDir scratch = std::move(scratch_made).value();
    auto out = Command(child_path()).args({"crash-owning", scratch.path(), "300", c.how}).run();
    ASSERT_TRUE(out) << out.error().debug();
    EXPECT_EQ(out.value().status.code, c.status) << c.how;
    EXPECT_EQ(out.value().stdout_bytes, c.out) << c.how;
    EXPECT_EQ(out.value().stderr_bytes, c.err) << c.how;
    if (c.emptied) {
      EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << c.how;
    }
  }
}

// Every hook of an early end knows the process it was installed in from a child fork()ed of it.
TEST(PosixOwned, ForkedChildIsNotTheOriginalProcess) {
  EXPECT_TRUE(platform::in_original_process());
  const pid_t child = ::fork();
  if (child == 0) ::_exit(platform::in_original_process() ? 1 : 0);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(platform::in_original_process());
}

// With interrupts watched, nothing is blocked: a child that a test thread forks (or starts
// through system()) ends by the SIGTERM it is sent, as it would in any other program, and
// the watching process is not interrupted by it.
TEST(PosixOwned, InterruptsWatchedLeaveChildrenTheirSignals) {
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer holds a signal back until the thread reaches a point of its own, which a
  // child forked from a process with threads, waiting in pause(), never does.
  GTEST_SKIP() << "a forked child does not take signals under ThreadSanitizer";
#endif
  platform::watch_interrupts([](std::string_view) noexcept { std::_Exit(70); });
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t child = -1;
    std::thread([&] {
      child = ::fork();
      if (child == 0) {
        for (;;) ::pause();
      }
    }).join();
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
  }
}

}  // namespace
