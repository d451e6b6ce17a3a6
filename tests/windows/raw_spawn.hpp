#pragma once
// Starting a child with CreateProcessW and a command line written by hand: for what the
// platform's Command cannot express (an argument that is not valid UTF-16, a chosen
// standard-output handle) and to learn the id of the child's main thread.

#include <windows.h>

#include <string>

namespace wintest {

struct RawRun {
  DWORD exit_code = 0;
  DWORD main_thread_id = 0;  // the thread CreateProcessW started
  std::string out;           // standard output, unless it went to a given handle
  std::string err;
};

// Runs `program` with the whole command line `command_line` (the program's own name
// included), standard input empty, standard output and error into temporary files, or
// standard output into `out_handle` when that is given. Waits for the end.
RawRun spawn_raw(const std::wstring& program, const std::wstring& command_line, HANDLE out_handle = nullptr);

// The UTF-16 form of a UTF-8 text (valid input only).
std::wstring wide(const std::string& text);
// The UTF-8 form of a UTF-16 text (valid input only).
std::string narrow(const std::wstring& text);

}  // namespace wintest
