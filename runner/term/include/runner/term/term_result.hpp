#pragma once
// A value or the error text of the terminal layer (description reading, capability expansion).

#include <string>
#include <utility>
#include <variant>

namespace runner {

struct TermError {
  std::string message;
};

template <class T>
class [[nodiscard]] TermResult {
 public:
  TermResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  TermResult(TermError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const& { return std::get<1>(state_).message; }

 private:
  std::variant<T, TermError> state_;
};

}  // namespace runner
