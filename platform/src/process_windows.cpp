// What may live here: starting, serving and reaping a child on Windows, and nothing the POSIX
// file also needs (that is process.cpp's).
//
// Start: CreateProcessW with one command line quoted by the C runtime's rules, all three
// standard streams on anonymous pipes. The child starts suspended and is put into a job object
// of its own before it runs, so that everything it starts is in the job too
// (owned_windows.cpp). Serve: input written and outputs drained on threads of their own.
// Reap: a wait without a time limit; the exit code is the full 32-bit value the child ended
// with, and the job's other processes end with it.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "owned_registry.hpp"
#include "process_spawn.hpp"
#include "win_cmdline.hpp"
#include "win_text.hpp"

namespace platform {

namespace detail {

void PipeEnd::reset() noexcept {
  if (open_) ::CloseHandle(reinterpret_cast<HANDLE>(value_));
  open_ = false;
}

namespace {

HANDLE handle_of(const PipeEnd& end) { return end.open() ? reinterpret_cast<HANDLE>(end.get()) : nullptr; }

}  // namespace

// Not inheritable: the child is handed its three ends by an explicit list.
bool make_pipe(PipeEnd& read_end, PipeEnd& write_end) {
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, nullptr, 0)) return false;
  read_end = PipeEnd(reinterpret_cast<std::intptr_t>(r));
  write_end = PipeEnd(reinterpret_cast<std::intptr_t>(w));
  return true;
}

namespace {

// The threads serving one child's pipes tell the waiting thread when each is done.
struct ReadersDone {
  std::mutex lock;
  std::condition_variable changed;
  int done = 0;
  bool out_of_memory = false;
};

// Reads to the end of the stream; a cancelled read (the grace period ran out) ends it too.
void read_to_end(HANDLE pipe, OutputSink* out, ReadersDone* done) {
  bool failed = false;
  try {
    // Not on the stack: each reader is a fresh thread, which would commit its pages anew.
    constexpr DWORD buf_size = 65536;
    const std::unique_ptr<char[]> buf(new char[buf_size]);
    for (;;) {
      DWORD got = 0;
      // ERROR_BROKEN_PIPE is the end of the stream; any other failure ends it the same way.
      if (!::ReadFile(pipe, buf.get(), buf_size, &got, nullptr) || got == 0) break;
      out->append(std::string_view(buf.get(), got));
    }
  } catch (...) {
    failed = true;
  }
  {
    std::lock_guard<std::mutex> guard(done->lock);
    ++done->done;
    done->out_of_memory = done->out_of_memory || failed;
  }
  done->changed.notify_all();
}

// A job that kills what it holds when its last handle closes; null when the system refuses
// one (the child then runs without, and only it can be ended).
HANDLE make_kill_on_close_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Write errors are ignored: a child that stops reading is its own business. Closing the
// pipe afterwards is what lets the child see the end of its input.
void write_input(HANDLE pipe, std::string_view bytes, ReadersDone* done) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(pipe, bytes.data(), chunk, &written, nullptr) || written == 0) break;
    bytes.remove_prefix(written);
  }
  ::CloseHandle(pipe);
  {
    std::lock_guard<std::mutex> guard(done->lock);
    ++done->done;
  }
  done->changed.notify_all();
}

struct Joiner {
  std::thread thread;
  ~Joiner() {
    if (thread.joinable()) thread.join();
  }
};

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The inherited environment with the overrides applied. Names match without regard to case,
// as Windows looks them up, so an override replaces an inherited "Home" as well as "HOME".
// The block is sorted by name, case-blind, as CreateProcess documents it must be.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::wstring> inherited, wide_overrides;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) inherited.emplace_back(e);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : overrides) wide_overrides.push_back(to_wide(name) + L"=" + to_wide(value));
  std::vector<std::wstring> entries = merged_environment(std::move(inherited), wide_overrides, same_name);
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view na = environment_name(std::wstring_view(a)), nb = environment_name(std::wstring_view(b));
    return ::CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(), static_cast<int>(nb.size()),
                                  TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out.push_back(L'\0');
  }
  if (entries.empty()) out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

// The executable for a program given as a path: separators made native, and ".exe" added
// when the name has no extension and only the suffixed file exists (as a bare name would
// find it). A bare name is left to CreateProcessW's own search.
std::optional<std::wstring> application_path(const std::string& program) {
  if (program.find_first_of("/\\") == std::string::npos) return std::nullopt;
  std::string path = program;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::wstring wide = to_wide(path);
  const std::size_t last = path.find_last_of('\\');
  if (path.find('.', last) == std::string::npos && ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::wstring with_suffix = wide + L".exe";
    if (::GetFileAttributesW(with_suffix.c_str()) != INVALID_FILE_ATTRIBUTES) return with_suffix;
  }
  return wide;
}

// Handles are made inheritable only for the moment of creation, and only one creation at a
// time does so: with the explicit handle list below, a child inherits just its three pipe
// ends; the lock also covers systems where that list is not honoured.
std::mutex spawn_lock;

// CreateProcessW with the three pipe ends as the child's standard streams, suspended.
bool create_suspended(const Command& command, HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION& info) {
  std::string line = "\"" + command.program() + "\"";
  for (const auto& a : command.arguments()) {
    line.push_back(' ');
    append_windows_arg(line, a);
  }
  std::wstring command_line = to_wide(line);  // CreateProcessW may write into it
  const std::optional<std::wstring> application = application_path(command.program());
  const bool own_environment = !command.env_overrides().empty();
  const std::wstring environment = own_environment ? environment_block(command.env_overrides()) : std::wstring();

  std::lock_guard<std::mutex> guard(spawn_lock);
  // Each handle once (merged outputs share one), and only real ones.
  HANDLE inherited[3];
  std::size_t count = 0;
  for (HANDLE h : {in, out, err}) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE || std::find(inherited, inherited + count, h) != inherited + count) {
      continue;
    }
    inherited[count++] = h;
    ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_storage(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  const bool have_list = list_size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &list_size);
  if (have_list && count > 0 &&
      ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE),
                                  nullptr, nullptr)) {
    startup.lpAttributeList = list;
    startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const BOOL created = ::CreateProcessW(
      application ? application->c_str() : nullptr, command_line.data(), nullptr, nullptr, TRUE, flags,
      own_environment ? const_cast<wchar_t*>(environment.data()) : nullptr, nullptr, &startup.StartupInfo, &info);
  const DWORD error = ::GetLastError();
  if (have_list) ::DeleteProcThreadAttributeList(list);
  ::SetLastError(error);
  return created != FALSE;
}

HANDLE process_of(const StartedChild& child) { return reinterpret_cast<HANDLE>(child.os.process); }
HANDLE job_of(const StartedChild& child) { return reinterpret_cast<HANDLE>(child.os.job); }

}  // namespace

// The C runtime reads the program name up to the next quote, with no escapes at all.
std::optional<std::string_view> refused_by_system(const Command& command) {
  if (command.program().find('"') != std::string::npos) return "the program name holds a quote";
  return std::nullopt;
}

Result<StartedChild> start_child(const Command& command) {
  StartedChild child;
  ChildEnds ends;
  if (auto error = make_child_pipes(command, child, ends)) return *error;
  // Inherited, the outputs are ours as they stand.
  const bool inherited = command.outputs_inherited();
  const HANDLE output = inherited ? ::GetStdHandle(STD_OUTPUT_HANDLE) : handle_of(ends.output);
  const HANDLE errors = inherited ? ::GetStdHandle(STD_ERROR_HANDLE) : handle_of(ends.errors());
  PROCESS_INFORMATION info{};
  begin_adopting();
  if (!create_suspended(command, handle_of(ends.input), output, errors, info)) {
    IoError error = IoError::last_os_error();
    give_up_adopting();
    return error;
  }
  HANDLE job = make_kill_on_close_job();
  if (job != nullptr && !::AssignProcessToJobObject(job, info.hProcess)) {
    ::CloseHandle(job);
    job = nullptr;
  }
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  child.os = {reinterpret_cast<std::intptr_t>(info.hProcess), reinterpret_cast<std::intptr_t>(job)};
  child.token = adopt_child(child.os);
  return child;
}

Served serve_child(StartedChild& child, std::string_view input, OutputSink& out_sink, OutputSink& err_sink,
                   Deadline deadline) {
  PipeEnd in = std::move(child.input), out = std::move(child.output), err = std::move(child.error);
  if (input.empty()) in.reset();
  const bool has_input = in.open();
  // Milliseconds to the deadline, for the waits: none, INFINITE.
  const auto wait_ms = [&]() -> DWORD {
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
  };
  if (!has_input && !out.open() && !err.open()) {
    // Inherited outputs: only the exit is waited for.
    Served served;
    served.deadline_passed = ::WaitForSingleObject(process_of(child), wait_ms()) == WAIT_TIMEOUT;
    return served;
  }
  ReadersDone readers;
  Served served;
  {
    Joiner writer, out_reader, err_reader;
    try {
      if (has_input) {
        writer.thread = std::thread(write_input, handle_of(in), input, &readers);
        in.release();
      }
      if (out.open()) out_reader.thread = std::thread(read_to_end, handle_of(out), &out_sink, &readers);
      if (err.open()) err_reader.thread = std::thread(read_to_end, handle_of(err), &err_sink, &readers);
    } catch (const std::system_error& refused) {
      // Without the helper threads the streams cannot be served without risking a deadlock:
      // end the child, let the threads that did start see their pipes break, and report.
      kill_child(child.os);
      in.reset();
      if (!out_reader.thread.joinable()) out.reset();
      if (!err_reader.thread.joinable()) err.reset();
      ::WaitForSingleObject(process_of(child), INFINITE);
      return {false, IoError::custom(ErrorKind::other, std::string("no thread for its output: ") + refused.what())};
    }
    // The outputs end when the child and everything it started have closed them; once the
    // child itself has exited, whatever it started gets the grace period and no more. Then
    // the reads are cancelled, and if that does not free them (or the input is stuck) the
    // job's other processes, which hold the pipes, are ended.
    const int threads = (has_input ? 1 : 0) + (out.open() ? 1 : 0) + (err.open() ? 1 : 0);
    if (::WaitForSingleObject(process_of(child), wait_ms()) == WAIT_TIMEOUT) {
      // Past its time limit: the child and everything it started end here, which ends the
      // pipes; the readers keep what came until then.
      served.deadline_passed = true;
      kill_child(child.os);
    }
    std::unique_lock<std::mutex> guard(readers.lock);
    const auto all_done = [&] { return readers.done == threads; };
    if (!readers.changed.wait_for(guard, output_grace_period, all_done)) {
      served.outputs_cut = true;
      guard.unlock();
      ::CancelIoEx(handle_of(out), nullptr);
      ::CancelIoEx(handle_of(err), nullptr);
      guard.lock();
      if (!readers.changed.wait_for(guard, std::chrono::seconds(1), all_done) && job_of(child) != nullptr) {
        ::TerminateJobObject(job_of(child), 1);
      }
      readers.changed.wait(guard, all_done);
    }
  }
  if (readers.out_of_memory) throw std::bad_alloc();
  return served;
}

Result<ExitStatus> reap_child_exit(StartedChild& child) noexcept {
  DWORD code = 0;
  std::optional<IoError> error;
  release_child_reaping(child.token, [&] {
    if (::WaitForSingleObject(process_of(child), INFINITE) == WAIT_FAILED ||
        !::GetExitCodeProcess(process_of(child), &code)) {
      error = IoError::last_os_error();
    }
  });
  // What the child left running in its job ends with it: the job kills what it holds when its
  // last handle closes.
  if (job_of(child) != nullptr) ::CloseHandle(job_of(child));
  ::CloseHandle(process_of(child));
  if (error) return std::move(*error);
  return ExitStatus{code};
}

void stop_child(StartedChild& child) noexcept { kill_child(child.os); }

void abandon_child(StartedChild& child) noexcept {
  child.input.reset();
  child.output.reset();
  child.error.reset();
  kill_child(child.os);
  release_child_reaping(child.token, [&] { reap_child(child.os); });
  if (job_of(child) != nullptr) ::CloseHandle(job_of(child));
  ::CloseHandle(process_of(child));
}

}  // namespace detail

}  // namespace platform
