#pragma once
// UTF-8 helpers. Text is UTF-8 in std::string everywhere inside the program.

#include <string>
#include <string_view>

namespace platform {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Valid UTF-8 comes back unchanged; each maximal ill-formed subsequence becomes one U+FFFD.
// Never fails. Runs of ASCII take a fast path.
std::string lossy_utf8(std::string_view bytes);
// The same, appending to `out` (no temporary for callers that build a larger text).
void append_lossy_utf8(std::string& out, std::string_view bytes);

// The lossy text of some bytes, without a copy when they are valid UTF-8 (a child's output
// nearly always is): then it is a view of the bytes, which must outlive it; otherwise it holds
// the converted text itself. Neither copied nor moved, so the view cannot dangle.
class LossyText {
 public:
  explicit LossyText(std::string_view bytes);
  LossyText(const LossyText&) = delete;
  LossyText& operator=(const LossyText&) = delete;

  std::string_view view() const noexcept { return view_; }
  operator std::string_view() const noexcept { return view_; }

 private:
  std::string converted_;
  std::string_view view_;
};

}  // namespace platform
