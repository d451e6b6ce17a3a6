#pragma once
// Where a terminal's bytes go: standard output in the program, a buffer in tests.

#include <memory>
#include <string_view>

#include "platform/io_error.hpp"

namespace runner {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual platform::IoStatus write(std::string_view bytes) = 0;
  virtual platform::IoStatus flush() = 0;
};

// Standard output, written straight to the descriptor/handle (nothing is buffered here, so
// flush has nothing to do).
std::unique_ptr<OutputSink> stdout_sink();

}  // namespace runner
