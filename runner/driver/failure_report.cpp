/*
 * Turns a failure into the text of a report and hands it to a destination.
 * describe_current_exception reduces a caught exception to a message and, for a TestFailure, a
 * position. The three write and append functions differ only in the sink they give emit_report,
 * which builds the same text for each. All of them share one process-wide flag, so the backtrace
 * note goes out once whichever route reports first; enable_backtraces replaces the note with a
 * real backtrace in reports written after it.
 */
#include "runner/driver/failure_report.hpp"

#include <cxxabi.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/backtrace.hpp"
#include "platform/thread.hpp"
#include "runner/driver/thread_state.hpp"
#include "runner/failure.hpp"

namespace runner::detail {

namespace {

// True until the backtrace note is given or marked as given. It only ever goes from true to false.
std::atomic<bool> first_report{true};

// The report is assembled here and leaves in one write when it fits, so reports of threads
// failing at the same time do not interleave.
class ReportText {
 public:
  // The first piece that does not fit closes the buffer for good, so a shorter later piece cannot
  // slip in behind a gap: with 500 of 512 bytes used, a piece of 20 exceeds the 12 left and sets
  // the flag. length_ never passes the buffer size, so the subtraction cannot wrap.
  void add(std::string_view piece) noexcept {
    if (overflowed_ || piece.size() > sizeof(buffer_) - length_) {
      overflowed_ = true;
      return;
    }
    piece.copy(buffer_ + length_, piece.size());
    length_ += piece.size();
  }
  void add(std::uint64_t number) noexcept {
    // The largest 64-bit value has 20 decimal digits, so the conversion always fits.
    char digits[20];
    auto end = std::to_chars(digits, digits + sizeof(digits), number).ptr;
    add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  bool overflowed() const noexcept { return overflowed_; }
  std::string_view text() const noexcept { return {buffer_, length_}; }

 private:
  char buffer_[512];
  std::size_t length_ = 0;
  bool overflowed_ = false;
};

// The sink may be called once or many times and must not keep the view, which can point into this
// frame. As the function is noexcept, a sink that throws outside the backtrace's try block ends
// the process.
template <class Sink>
void emit_report(Sink&& sink, std::string_view message, FailureSite site) noexcept {
  const std::string_view name = current_thread_name();
  const std::uint64_t id = platform::current_thread_id();
  ReportText text;
  text.add("\nthread '");
  text.add(name);
  text.add("' (");
  text.add(id);
  text.add(") panicked at ");
  text.add(site.file);
  text.add(":");
  text.add(site.line);
  text.add(":");
  text.add(site.column);
  text.add(":\n");
  text.add(message);
  text.add("\n");
  // A message of 600 bytes, for example, never fits the 512-byte buffer and takes the second
  // branch, which must spell out the same text piece by piece.
  if (!text.overflowed()) {
    sink(text.text());
  } else {
    // Too long for one piece: written as it comes.
    auto number = [&](std::uint64_t value) {
      char digits[20];
      auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
      sink(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    };
    sink("\nthread '");
    sink(name);
    sink("' (");
    number(id);
    sink(") panicked at ");
    sink(site.file);
    sink(":");
    number(site.line);
    sink(":");
    number(site.column);
    sink(":\n");
    sink(message);
    sink("\n");
  }
  if (backtraces_enabled()) {
    try {
      sink(platform::capture_backtrace());
    } catch (...) {
      sink("stack backtrace unavailable\n");
    }
  } else if (first_report.exchange(false)) {
    sink(backtrace_note);
  }
}

std::string type_name(const std::type_info* type) {
  if (type == nullptr) return "unknown type";
  int status = 0;
  // The demangled text is allocated with malloc and belongs to this function, hence the free,
  // which accepts null. When demangling fails, the raw type name is used instead.
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
  std::free(demangled);
  return name;
}

}  // namespace

// Meant to be called inside a catch block: the bare throw raises the handled exception again so
// that the inner handlers can sort it by type. The outer handler takes over when building the
// message itself throws.
ExceptionReport describe_current_exception() noexcept {
  ExceptionReport report;
  try {
    try {
      throw;
    } catch (TestFailure& failure) {
      // Taking the message needs a non-const reference to the exception. Only this branch sets a
      // site.
      report.message = failure.take_message();
      report.has_site = true;
      report.site = failure.where();
    } catch (const std::exception& error) {
      report.message = "exception of type " + type_name(&typeid(error)) + " thrown: " + error.what();
    } catch (...) {
      report.message = "non-standard exception of type " + type_name(abi::__cxa_current_exception_type()) + " thrown";
    }
  } catch (...) {
    // No exception in flight, or no memory left to describe it.
    report.message = "unknown failure";
  }
  return report;
}

void write_failure_report(std::string_view message, FailureSite site) noexcept {
  // Room for the whole report at once: a capture grown piece by piece would hold a long
  // message (a child's whole output) twice while it doubles.
  reserve_capture(message.size() + site.file.size() + 2 * sizeof(ReportText) + backtrace_note.size());
  emit_report([](std::string_view piece) { route_output(platform::StdStream::err, piece); }, message, site);
}

// Goes straight to standard error, past route_output and so past a test's capture, and takes no
// lock of its own.
void write_failure_report_unlocked(std::string_view message, FailureSite site) noexcept {
  emit_report(
      [](std::string_view piece) { static_cast<void>(platform::write_all_unlocked(platform::StdStream::err, piece)); },
      message, site);
}

void append_failure_report(std::string& out, std::string_view message, FailureSite site) {
  // Reserved up front so that the pieces of the report do not make the string grow one by one;
  // twice the buffer's size allows for the fixed words, numbers and thread name.
  out.reserve(out.size() + message.size() + site.file.size() + 2 * sizeof(ReportText) + backtrace_note.size());
  emit_report([&](std::string_view piece) { out += piece; }, message, site);
}

bool backtrace_note_due() noexcept { return first_report.load(); }

bool backtrace_note_given() noexcept { return !first_report.load(); }

void mark_backtrace_note_given() noexcept { first_report.store(false); }

// Returns true to one caller at most, who then has to show the note; later reports leave it out.
bool take_backtrace_note() noexcept { return first_report.exchange(false); }

namespace {

// Relaxed access is enough, as no other data is published through this switch.
std::atomic<bool> backtraces{false};

}  // namespace

void enable_backtraces(bool on) noexcept { backtraces.store(on, std::memory_order_relaxed); }

bool backtraces_enabled() noexcept { return backtraces.load(std::memory_order_relaxed); }

}  // namespace runner::detail
