// Command::run on Windows: CreateProcessW with one command line quoted by the C runtime's
// rules, all three standard streams on anonymous pipes, input written and outputs drained on
// threads of their own, then a wait without a time limit. The exit code is the full 32-bit
// value the child ended with. The child starts suspended and is put into a job object of its
// own before it runs, so that everything it starts is in the job too (owned_windows.cpp).

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "owned_registry.hpp"
#include "platform/process.hpp"
#include "process_output.hpp"
#include "win_cmdline.hpp"
#include "win_text.hpp"

namespace platform {

namespace {

class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const noexcept { return h_; }
  HANDLE* out() noexcept { return &h_; }
  HANDLE release() noexcept {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() noexcept {
    if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The threads serving one child's pipes tell the waiting thread when each is done.
struct ReadersDone {
  std::mutex lock;
  std::condition_variable changed;
  int done = 0;
  bool out_of_memory = false;
};

// Reads to the end of the stream; a cancelled read (the grace period ran out) ends it too.
void read_to_end(HANDLE pipe, detail::ByteChunks* out, ReadersDone* done) {
  char buf[65536];
  bool failed = false;
  try {
    for (;;) {
      DWORD got = 0;
      // ERROR_BROKEN_PIPE is the end of the stream; any other failure ends it the same way.
      if (!::ReadFile(pipe, buf, sizeof buf, &got, nullptr) || got == 0) break;
      out->append(std::string_view(buf, got));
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

// After a normal end the job lets go of what the child left running, as POSIX does with a
// process group; only an early end kills them.
void let_go(HANDLE job) {
  if (job == nullptr) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  ::CloseHandle(job);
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

IoError named_error(const char* what, const std::string& program, IoError e) {
  e.message = std::string(what) + " `" + program + "`: " + e.message;
  return e;
}

IoError invalid(const std::string& program, const char* why) {
  return IoError::custom(ErrorKind::invalid_input, "failed to start `" + program + "`: " + why);
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::wstring_view name_of(std::wstring_view entry) {
  // Hidden entries such as "=C:=C:\dir" start with '=': the name ends at the next one.
  return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The inherited environment with the overrides applied. Names match without regard to case,
// as Windows looks them up, so an override replaces an inherited "Home" as well as "HOME".
// The block is sorted by name, case-blind, as CreateProcess documents it must be.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.emplace_back(e);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : overrides) {
    const std::wstring wide_name = detail::to_wide(name);
    std::erase_if(entries, [&](const std::wstring& e) { return same_name(name_of(e), wide_name); });
    entries.push_back(wide_name + L"=" + detail::to_wide(value));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    std::wstring_view na = name_of(a), nb = name_of(b);
    return ::CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                  static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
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
  std::wstring wide = detail::to_wide(path);
  const std::size_t last = path.find_last_of('\\');
  if (path.find('.', last) == std::string::npos &&
      ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::wstring with_suffix = wide + L".exe";
    if (::GetFileAttributesW(with_suffix.c_str()) != INVALID_FILE_ATTRIBUTES) return with_suffix;
  }
  return wide;
}

// Handles are made inheritable only for the moment of creation, and only one creation at a
// time does so: with the explicit handle list below, a child inherits just its three pipe
// ends; the lock also covers systems where that list is not honoured.
std::mutex spawn_lock;

}  // namespace

Result<Output> Command::run() const {
  if (has_nul(program_)) return invalid(program_, "the program name holds a NUL byte");
  // The C runtime reads the program name up to the next quote, with no escapes at all.
  if (program_.find('"') != std::string::npos) return invalid(program_, "the program name holds a quote");
  for (const auto& a : args_) {
    if (has_nul(a)) return invalid(program_, "an argument holds a NUL byte");
  }
  for (const auto& [name, value] : env_) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
      return invalid(program_, "an environment variable name or value cannot be passed");
    }
  }

  std::string line = "\"" + program_ + "\"";
  for (const auto& a : args_) {
    line.push_back(' ');
    detail::append_windows_arg(line, a);
  }
  std::wstring command_line = detail::to_wide(line);  // CreateProcessW may write into it
  const std::optional<std::wstring> application = application_path(program_);
  const std::wstring environment = env_.empty() ? std::wstring() : environment_block(env_);

  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (!::CreatePipe(in_read.out(), in_write.out(), nullptr, 0) ||
      !::CreatePipe(out_read.out(), out_write.out(), nullptr, 0) ||
      !::CreatePipe(err_read.out(), err_write.out(), nullptr, 0)) {
    return named_error("failed to start", program_, IoError::last_os_error());
  }
  const bool has_input = stdin_ && !stdin_->empty();
  // No input: the child's first read sees end of file.
  if (!has_input) in_write.reset();

  PROCESS_INFORMATION info{};
  {
    std::lock_guard<std::mutex> guard(spawn_lock);
    HANDLE inherited[3] = {in_read.get(), out_write.get(), err_write.get()};
    for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_read.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;

    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    bool have_list = list_size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &list_size);
    if (have_list) {
      if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      sizeof inherited, nullptr, nullptr)) {
        startup.lpAttributeList = list;
        startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        flags |= EXTENDED_STARTUPINFO_PRESENT;
      } else {
        startup.StartupInfo.cb = sizeof(STARTUPINFOW);
      }
    } else {
      startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    }

    detail::begin_adopting();
    BOOL created = ::CreateProcessW(application ? application->c_str() : nullptr, command_line.data(),
                                    nullptr, nullptr, TRUE, flags,
                                    env_.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                                    nullptr, &startup.StartupInfo, &info);
    IoError error = created ? IoError{} : IoError::last_os_error();
    if (have_list) ::DeleteProcThreadAttributeList(list);
    in_read.reset();
    out_write.reset();
    err_write.reset();
    if (!created) {
      detail::give_up_adopting();
      return named_error("failed to start", program_, std::move(error));
    }
  }
  Handle process;
  *process.out() = info.hProcess;
  Handle job;
  *job.out() = make_kill_on_close_job();
  if (job.get() != nullptr && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  const detail::OwnedToken owned = detail::adopt_child(
      {reinterpret_cast<std::intptr_t>(process.get()), reinterpret_cast<std::intptr_t>(job.get())});

  Output output;
  detail::ByteChunks out_bytes, err_bytes;
  ReadersDone readers;
  {
    std::string_view input = has_input ? std::string_view(*stdin_) : std::string_view();
    Joiner writer, out_reader, err_reader;
    try {
      if (has_input) {
        writer.thread = std::thread(write_input, in_write.get(), input, &readers);
        in_write.release();
      }
      out_reader.thread = std::thread(read_to_end, out_read.get(), &out_bytes, &readers);
      err_reader.thread = std::thread(read_to_end, err_read.get(), &err_bytes, &readers);
    } catch (const std::system_error& refused) {
      // Without the helper threads the streams cannot be served without risking a deadlock:
      // end the child, let the threads that did start see their pipes break, and report.
      detail::kill_child({reinterpret_cast<std::intptr_t>(process.get()), reinterpret_cast<std::intptr_t>(job.get())});
      in_write.reset();
      if (!out_reader.thread.joinable()) out_read.reset();
      if (!err_reader.thread.joinable()) err_read.reset();
      ::WaitForSingleObject(process.get(), INFINITE);
      detail::release_child(owned, [](void*) {}, nullptr);
      return IoError::custom(ErrorKind::other, "failed to start `" + program_ +
                                                   "`: no thread for its output: " + refused.what());
    }
    // The outputs end when the child and everything it started have closed them; once the
    // child itself has exited, whatever it started gets the grace period and no more. Then
    // the reads are cancelled, and if that does not free them (or the input is stuck) the
    // job's other processes, which hold the pipes, are ended.
    const int threads = has_input ? 3 : 2;
    ::WaitForSingleObject(process.get(), INFINITE);
    std::unique_lock<std::mutex> guard(readers.lock);
    const auto all_done = [&] { return readers.done == threads; };
    if (!readers.changed.wait_for(guard, output_grace_period, all_done)) {
      output.outputs_cut = true;
      guard.unlock();
      ::CancelIoEx(out_read.get(), nullptr);
      ::CancelIoEx(err_read.get(), nullptr);
      guard.lock();
      if (!readers.changed.wait_for(guard, std::chrono::seconds(1), all_done) && job.get() != nullptr) {
        ::TerminateJobObject(job.get(), 1);
      }
      readers.changed.wait(guard, all_done);
    }
  }
  if (readers.out_of_memory) {
    detail::release_child(owned, [](void*) {}, nullptr);
    throw std::bad_alloc();
  }
  output.stdout_bytes = out_bytes.take();
  output.stderr_bytes = err_bytes.take();
  if (output.outputs_cut) detail::warn_outputs_cut(program_);

  struct Reaping {
    HANDLE process = nullptr;
    DWORD code = 0;
    bool ok = false;
    IoError error;
  } reaping;
  reaping.process = process.get();
  detail::release_child(owned, [](void* context) {
    auto& r = *static_cast<Reaping*>(context);
    if (::WaitForSingleObject(r.process, INFINITE) == WAIT_FAILED || !::GetExitCodeProcess(r.process, &r.code)) {
      r.error = IoError::last_os_error();
      return;
    }
    r.ok = true;
  }, &reaping);
  let_go(job.release());
  if (!reaping.ok) return named_error("failed to wait for", program_, std::move(reaping.error));
  output.status.code = reaping.code;
  return output;
}

}  // namespace platform
