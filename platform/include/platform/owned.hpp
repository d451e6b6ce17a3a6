#pragma once
// What the process owns and must not leave behind: its live child processes (each with
// whatever it started) and its live temporary directories. Command::run and TempDir register
// and release their own; an early end of the process calls release_owned() first.

#include <string_view>

namespace platform {

// Kills every live child together with its descendants (its process group on POSIX, its job
// object on Windows), reaps them, and removes every live temporary directory, naming on
// standard error whatever could not be removed. From then on the process is ending: a thread
// that starts a child or makes a directory afterwards ends it at once and waits for the end
// of the process, and so does a second caller (the same thread calling again returns at once).
// For ordinary threads only, never from inside a signal handler.
void release_owned() noexcept;

// Takes SIGINT, SIGTERM and SIGHUP (Windows: the console's Ctrl-C, Ctrl-Break and close
// events) on a thread of its own, from now on. When one comes, that thread calls
// release_owned(), then `on_interrupt` with the signal's name ("SIGINT"; "Ctrl-C" on
// Windows), then ends the process as the signal would have: default action restored and the
// signal raised again (Windows: exit code STATUS_CONTROL_C_EXIT, as the system's own handler
// gives). Call it before any other thread is started (on POSIX the signals are
// blocked in the calling thread, and threads inherit that). A signal that the process was
// started with ignored stays ignored. Once per process; later calls change nothing.
void watch_interrupts(void (*on_interrupt)(std::string_view signal_name) noexcept);

}  // namespace platform
