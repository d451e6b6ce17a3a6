// A zarn that misbehaves as HOSTILE_ZARN says, after reading its standard input to the end:
//   signal  kills itself with SIGKILL
//   hang    never exits
//   slow    waits HOSTILE_ZARN_MS milliseconds, then schedules the alarm as the stand-in does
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
  if (mode == "signal") kill(getpid(), SIGKILL);
  if (mode == "hang") {
    for (;;) pause();
  }
  const char* ms = std::getenv("HOSTILE_ZARN_MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms == nullptr ? 0 : std::atol(ms)));
  std::cerr << "NEW-ALARM-SCHEDULED\n";
  return 0;
}
