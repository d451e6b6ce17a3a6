#pragma once
// The JUnit document of a run written to a file, whole, at run finish: the JUnit report writes
// it into memory, then it is published in one step (a temporary name of its own that replaces
// a regular file), so a run that ends early leaves no half document behind. A link, FIFO or
// device named by the user is written through instead of replaced.

#include <string>
#include <vector>

#include "runner/report/junit.hpp"

namespace runner {

namespace detail {
// The document as the JUnit report writes it, without colour. A base of its own so that it
// exists before the report that writes into it.
class DocumentBuffer : public Terminal {
 public:
  IoStatus write(std::string_view bytes) override {
    text.append(bytes);
    return std::nullopt;
  }
  IoStatus flush() override { return std::nullopt; }
  platform::Result<bool> set_foreground(TermColor) override { return false; }
  platform::Result<bool> reset() override { return false; }

  std::string text;
};
}  // namespace detail

class JunitFileReporter final : private detail::DocumentBuffer, public JunitReporter {
 public:
  explicit JunitFileReporter(std::string path)
      : JunitReporter(static_cast<detail::DocumentBuffer&>(*this)), path_(std::move(path)) {}

 protected:
  platform::Result<bool> write_document(std::vector<CollectedResult>& results, const RunTally& tally) override;

 private:
  std::string path_;
};

}  // namespace runner
