/*
 * Spawns the program with descriptor 1 closed or turned into a pipe that has lost its reader, and
 * descriptor 2 turned into a second pipe. The parent reads that second pipe to its end and only
 * then waits, so a child with much to say on standard error cannot block on a full pipe. A pipe or
 * spawn that fails gives nullopt.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "closed_output.hpp"

extern char** environ;

namespace e2e {

std::optional<BrokenRun> run_with_broken_stdout(const std::string& program, const std::vector<std::string>& args,
                                                BrokenOutput how) {
  int out[2] = {-1, -1};
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (how == BrokenOutput::closed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    // The reading end goes before the child starts: every write of the child meets no reader.
    close(out[0]);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out[1] >= 0) close(out[1]);
  // The parent's copy of the writing end must go first, or the read loop below would never meet
  // end of file.
  close(err[1]);
  if (spawned != 0) {
    close(err[0]);
    return std::nullopt;
  }

  BrokenRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(err[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.stderr_bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGPIPE, signal 13, gives 0x100 + 13 = 269, which no exit code (0 to 255)
  // can equal.
  run.status = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status))
                                 : 0x100u + static_cast<std::uint32_t>(WTERMSIG(status));
  return run;
}

}  // namespace e2e
