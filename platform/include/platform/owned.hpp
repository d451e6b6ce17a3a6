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
// For ordinary threads only, never from inside a signal handler. In a fork()ed child it does
// nothing.
void release_owned() noexcept;

// True in the process this program started as; false in a child that a fork() (in a test)
// made of it. Every hook of the process's early ends (the crash notice, the interrupt,
// release_owned) acts only in the original process, and an exit hook should too. Windows has
// no fork: always true.
bool in_original_process() noexcept;

// Takes SIGINT, SIGTERM and SIGHUP (Windows: the console's Ctrl-C, Ctrl-Break and close
// events) from now on. When one comes, a thread of its own calls `on_interrupt` with the
// signal's name ("SIGINT"; "Ctrl-C" on Windows), then release_owned(), then ends the process
// as the signal would have: default action restored and the signal raised again (Windows:
// exit code STATUS_CONTROL_C_EXIT, as the system's own handler gives). That end is bounded in
// time whatever the children or the reader of standard error do, and a second interrupt while
// it goes on ends what is owned and the process at once. An interrupt during a crash is left
// to the crash. Nothing is blocked: every thread, and whatever a test starts, keeps its
// signals as they were. A signal that the process was started with ignored stays ignored.
// Without `on_interrupt` (null: nothing to say) there is nothing to do before the process owns
// a child or a directory, so on POSIX the signals keep their default action until the first of
// them is entered, and the thread and the handlers come then. Once per process; later calls
// change nothing.
void watch_interrupts(void (*on_interrupt)(std::string_view signal_name) noexcept);

}  // namespace platform
