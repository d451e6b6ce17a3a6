/*
 * Starts a program with posix_spawn as the leader of its own process group, wires its outputs to
 * the chosen sinks and reports how it ended and what it wrote. The pipes and file actions come
 * first, then the child, then head behind it when asked; the parent next drops its write ends so
 * that end of file can arrive. One poll loop collects output, sends interrupts and watches the
 * deadline, and a second loop reaps the child, by force if needed. After a final kill of the
 * group, a run whose watchdog fired has its remaining output drained.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "child.hpp"

extern char** environ;

namespace hostile {

namespace {

using Clock = std::chrono::steady_clock;

// The map is filled from this process first and then changed by launch.env, so the launch wins and
// a name appears once, in sorted order. An entry is split at its first '=': A=b=c gives A the
// value b=c.
std::vector<std::string> child_environment(const Launch& launch) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : launch.env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> list;
  for (const auto& [name, value] : vars) list.push_back(name + "=" + value);
  return list;
}

// The pointers lead into the strings of texts, which must outlive the list and stay unchanged. The
// closing null marks the end of argv and envp for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

// Both ends are close-on-exec, so a child keeps only the copies dup2 makes for it; a stray write
// end there would hold off end of file. They stay -1 when pipe2 fails, and run closes them by
// hand.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
  }
};

// The -1 makes a second call do nothing and takes the descriptor out of the poll loop in run.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The child starts with SIGPIPE at its default (killing) action and no signal blocked, so a
// runner that did not ignore SIGPIPE itself would die of it here.
void default_signals(posix_spawnattr_t& attr) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  // The values set above take effect only with these flags.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

pid_t spawn(const std::string& program, std::vector<std::string> argv_texts, std::vector<std::string> env_texts,
            posix_spawn_file_actions_t& actions, pid_t group) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  default_signals(attr);
  // Zero gives the child a new group whose id is its own pid, which kill(-pid) in run relies on;
  // head is passed the child's pid and joins that group.
  posix_spawnattr_setpgroup(&attr, group);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
    return -1;
  }
  return pid;
}

// Exit codes end at 255, so the two ranges cannot meet: exit 101 gives 101, an end by SIGTERM (15)
// gives 0x10f.
std::uint32_t status_of(int status) {
  return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : killed_by(WTERMSIG(status));
}

}  // namespace

// Fills the pipe without blocking, then leaves its write end blocking again for the child.
void fill(const Pipe& pipe) {
  const int flags = fcntl(pipe.write, F_GETFL);
  // The flag belongs to the open file description, which the child's dup2 copy shares; left set,
  // it would make the child's writes fail at once where they should block.
  fcntl(pipe.write, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'x');
  while (write(pipe.write, chunk.data(), chunk.size()) > 0) {
  }
  fcntl(pipe.write, F_SETFL, flags);
}

Run run(const Launch& launch) {
  Run result;
  Pipe out_pipe, err_pipe, head_pipe, full_pipe;
  if (launch.out == Sink::full_pipe || launch.err == Sink::full_pipe) fill(full_pipe);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const auto place = [&](Sink sink, int fd, Pipe& collect) {
    switch (sink) {
      case Sink::pipe: posix_spawn_file_actions_adddup2(&actions, collect.write, fd); break;
      case Sink::closed: posix_spawn_file_actions_addclose(&actions, fd); break;
      case Sink::dev_full: posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0); break;
      case Sink::head_10: posix_spawn_file_actions_adddup2(&actions, head_pipe.write, fd); break;
      case Sink::full_pipe: posix_spawn_file_actions_adddup2(&actions, full_pipe.write, fd); break;
    }
  };
  place(launch.out, 1, out_pipe);
  place(launch.err, 2, err_pipe);

  std::vector<std::string> argv{launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  const pid_t pid = spawn(launch.program, argv, child_environment(launch), actions, 0);
  posix_spawn_file_actions_destroy(&actions);

  pid_t head = -1;
  if (launch.out == Sink::head_10 && pid > 0) {
    posix_spawn_file_actions_t head_actions;
    posix_spawn_file_actions_init(&head_actions);
    posix_spawn_file_actions_adddup2(&head_actions, head_pipe.read, 0);
    posix_spawn_file_actions_adddup2(&head_actions, out_pipe.write, 1);
    head = spawn("/usr/bin/head", {"head", "-c", "10"}, child_environment(launch), head_actions, pid);
    posix_spawn_file_actions_destroy(&head_actions);
  }
  // A write end kept here would hold off end of file for ever, and a kept head_pipe.read would
  // hide from the child that head has gone. full_pipe.read stays open until the end, since without
  // a reader a write fails and does not block.
  close_fd(out_pipe.write);
  close_fd(err_pipe.write);
  close_fd(head_pipe.write);
  close_fd(head_pipe.read);
  close_fd(full_pipe.write);
  if (pid < 0) {
    close_fd(full_pipe.read);
    close_fd(out_pipe.read);
    close_fd(err_pipe.read);
    return result;
  }

  const auto deadline = Clock::now() + launch.watchdog;
  std::optional<Clock::time_point> stop_at;
  // Starts true when there is nothing to wait for, which also spares the loop its 5 ms wake-ups.
  bool interrupted = !launch.interrupt_when;
  std::optional<Clock::time_point> again_at;
  int fds[2] = {out_pipe.read, err_pipe.read};
  std::string* into[2] = {&result.out, &result.err};
  for (;;) {
    pollfd polled[2];
    nfds_t count = 0;
    // Maps a poll slot back to its stream: once standard output is closed, slot 0 is standard
    // error and which[0] is 1.
    std::size_t which[2];
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i] >= 0) {
        polled[count] = {fds[i], POLLIN, 0};
        which[count++] = i;
      }
    }
    if (count == 0) break;
    if (!interrupted && pid > 0 && launch.interrupt_when()) {
      kill(launch.interrupt_group ? -pid : pid, launch.interrupt_signal);
      interrupted = true;
      if (launch.interrupt_twice) again_at = Clock::now() + std::chrono::milliseconds(200);
    }
    if (again_at && Clock::now() >= *again_at) {
      kill(launch.interrupt_group ? -pid : pid, launch.interrupt_signal);
      again_at.reset();
    }
    auto now = Clock::now();
    auto until = stop_at ? std::min(*stop_at, deadline) : deadline;
    if (!interrupted || again_at) until = std::min(until, now + std::chrono::milliseconds(5));
    if (now >= deadline || (stop_at && now >= *stop_at)) {
      result.watchdog_fired = true;
      break;
    }
    // The cast rounds down, so 0.4 ms left would become a zero timeout and a busy loop; the added
    // 1 makes it wait 1 ms.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    const int ready = poll(polled, count, static_cast<int>(wait_ms));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < count && ready > 0; ++k) {
      // A hang-up without data is read too: the read returns 0, which closes the descriptor and
      // lets the loop end.
      if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = read(polled[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[which[k]]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fds[which[k]]);
      }
    }
    // The whole output is searched, so a text split over two reads is found. stop_at is set once,
    // so later output does not extend the 200 ms.
    if (launch.stop_after_output && !stop_at && result.out.find(*launch.stop_after_output) != std::string::npos) {
      stop_at = Clock::now() + std::chrono::milliseconds(200);
    }
  }
  // Output closed: the child is ending (or it closed its outputs and goes on, which the
  // watchdog still bounds).
  int status = 0;
  for (;;) {
    // Polled without blocking so that the deadline still holds; when it passes, control falls
    // through to the signals below.
    if (!result.watchdog_fired) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (Clock::now() >= deadline) {
        result.watchdog_fired = true;
      } else {
        usleep(2000);
        continue;
      }
    }
    // First a request to end, which a runner takes to end its own children too; then force.
    kill(-pid, SIGTERM);
    const auto grace = Clock::now() + std::chrono::seconds(5);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < grace) usleep(2000);
    // SIGKILL cannot be caught, so the wait may block now.
    if (done != pid) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    break;
  }
  result.status = status_of(status);
  // Whatever the child left behind in its group goes too.
  kill(-pid, SIGKILL);
  // What the child wrote while it ended after the watchdog (its last words on an interrupt).
  if (result.watchdog_fired) {
    for (std::size_t i = 0; i < 2; ++i) {
      // One second of silence ends the drain, in case a process outside the group still holds the
      // pipe open.
      pollfd polled{fds[i], POLLIN, 0};
      while (fds[i] >= 0 && poll(&polled, 1, 1000) > 0) {
        char buffer[65536];
        const ssize_t n = read(fds[i], buffer, sizeof buffer);
        if (n <= 0) break;
        into[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // head is a child of this process, so it needs its own wait; the group kill above has already
  // reached it if it was still running.
  if (head > 0) {
    int head_status = 0;
    while (waitpid(head, &head_status, 0) < 0 && errno == EINTR) {
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  close_fd(full_pipe.read);
  return result;
}

}  // namespace hostile
