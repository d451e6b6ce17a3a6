#pragma once
// A value or the error text of the terminal layer (description reading, capability expansion).

#include <string>

#include "platform/result.hpp"

namespace runner {

struct TermError {
  std::string message;

  bool operator==(const TermError&) const = default;
};

template <class T>
using TermResult = platform::Result<T, TermError>;

}  // namespace runner
