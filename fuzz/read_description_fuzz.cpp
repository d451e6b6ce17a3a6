// The compiled terminal description reader on any bytes: the stream and the in-memory form
// agree, a description it accepts keeps the format's invariants, and a terminal built on it
// sets every colour and resets without crashing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/text.hpp"
#include "runner/term/description.hpp"
#include "runner/term/described_terminal.hpp"

namespace {

class StringSink final : public runner::OutputSink {
 public:
  explicit StringSink(std::string& to) : to_(to) {}
  platform::IoStatus write(std::string_view bytes) override {
    to_ += bytes;
    return std::nullopt;
  }
  platform::IoStatus flush() override { return std::nullopt; }

 private:
  std::string& to_;
};

bool same(const runner::TermDescription& a, const runner::TermDescription& b) {
  return a.names == b.names && a.booleans == b.booleans && a.numbers == b.numbers && a.strings == b.strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto from_memory = runner::read_description(in);
  std::istringstream stream{std::string(in)};
  auto from_stream = runner::read_description(stream);

  fuzz::check(from_memory.ok() == from_stream.ok(), "stream and memory readers disagree", in);
  if (!from_memory.ok()) {
    fuzz::check(from_memory.error() == from_stream.error(), "stream and memory readers fail differently", in);
    fuzz::check(!from_memory.error().message.empty(), "an error without text", in);
    return 0;
  }
  const runner::TermDescription& desc = from_memory.value();
  fuzz::check(same(desc, from_stream.value()), "stream and memory readers read differently", in);
  fuzz::check(!desc.names.empty(), "a description without names", in);
  for (const std::string& name : desc.names) {
    fuzz::check(platform::is_valid_utf8(name), "a name that is not UTF-8", in);
    fuzz::check(name.find('|') == std::string::npos, "a name holding the separator", in);
  }
  for (const auto& [name, value] : desc.numbers) {
    fuzz::check(value != 0xFFFFFFFFu && value != 0xFFFFFFFEu, "an absent or cancelled number stored", in);
  }
  fuzz::check(desc.booleans.size() <= 44 && desc.numbers.size() <= 39 && desc.strings.size() <= 414,
              "more capabilities than the format has", in);

  // Every colour and a reset through the description's own strings. The output takes every
  // byte, so neither may fail: a string that does not expand is simply not written.
  std::string written;
  runner::DescribedTerminal terminal(desc, std::make_unique<StringSink>(written));
  for (runner::TermColor colour = 0; colour < 17; ++colour) {
    written.clear();
    auto set = terminal.set_foreground(colour);
    runner::TermColor shown = colour;
    if (shown >= 8 && shown <= 15 && shown >= terminal.color_count()) shown -= 8;
    const bool usable = shown < terminal.color_count() && desc.strings.count("setaf") != 0;
    fuzz::check(set.ok(), "set_foreground failed on an output that cannot fail", in);
    if (set.ok() && set.value()) fuzz::check(usable, "an unusable colour was expanded", in);
    if (set.ok() && !set.value()) fuzz::check(written.empty(), "bytes written for no colour change", in);
  }
  written.clear();
  auto reset = terminal.reset();
  fuzz::check(reset.ok(), "reset failed on an output that cannot fail", in);
  if (reset.ok() && !reset.value()) fuzz::check(written.empty(), "bytes written for no reset", in);
  return 0;
}
