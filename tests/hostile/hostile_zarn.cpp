// A zarn that misbehaves as HOSTILE_ZARN says, after reading its standard input to the end:
//   signal  kills itself with SIGKILL
//   hang    never exits
//   leave   leaves its process group for its parent's where it may (a zarn started in a session
//           of its own may not: it stays), then never exits
//   slow    waits HOSTILE_ZARN_MS milliseconds, then schedules the alarm as the stand-in does
//   helper  starts a helper process that keeps standard error open for a minute (a notifier
//           an alarm tool might start), then schedules the alarm and exits at once
// With HOSTILE_ZARN_READY set, it first makes that file, so a test can tell it is running.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

int main() {
  char buffer[4096];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  const char* mode_text = std::getenv("HOSTILE_ZARN");
  const std::string mode = mode_text == nullptr ? "" : mode_text;
  if (mode == "leave") static_cast<void>(setpgid(0, getpgid(getppid())));
  if (const char* ready = std::getenv("HOSTILE_ZARN_READY")) close(open(ready, O_WRONLY | O_CREAT, 0600));
  if (mode == "signal") kill(getpid(), SIGKILL);
  if (mode == "hang" || mode == "leave") {
    for (;;) pause();
  }
  if (mode == "helper") {
    if (fork() == 0) {
      // Holds the inherited standard error (and output) and outlives zarn.
      sleep(60);
      _exit(0);
    }
    std::cerr << "NEW-ALARM-SCHEDULED\n";
    return 0;
  }
  const char* ms = std::getenv("HOSTILE_ZARN_MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms == nullptr ? 0 : std::atol(ms)));
  std::cerr << "NEW-ALARM-SCHEDULED\n";
  return 0;
}
