#pragma once
// Builds compiled terminal description files byte by byte, so each test states exactly the
// layout it feeds the reader.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner::testing {

struct CompiledFile {
  std::uint16_t magic = 0432;
  std::string names = "test|test terminal";
  std::vector<std::uint8_t> booleans;
  std::vector<std::uint32_t> numbers;  // written in 16 or 32 bits by the magic
  std::vector<std::uint16_t> offsets;
  std::string table;
  // Header fields as written; by default derived from the sections above.
  std::optional<std::array<std::int16_t, 5>> header;

  // Adds a string capability at `pos` (offsets up to it are filled with 0xFFFF).
  CompiledFile& string_at(std::size_t pos, const std::string& value) {
    if (offsets.size() <= pos) offsets.resize(pos + 1, 0xFFFF);
    offsets[pos] = static_cast<std::uint16_t>(table.size());
    table += value;
    table.push_back('\0');
    return *this;
  }
  CompiledFile& number_at(std::size_t pos, std::uint32_t value) {
    const std::uint32_t absent = magic == 01036 ? 0xFFFFFFFFu : 0xFFFFu;
    if (numbers.size() <= pos) numbers.resize(pos + 1, absent);
    numbers[pos] = value;
    return *this;
  }

  std::array<std::int16_t, 5> fields() const {
    if (header) return *header;
    return {static_cast<std::int16_t>(names.size() + 1), static_cast<std::int16_t>(booleans.size()),
            static_cast<std::int16_t>(numbers.size()), static_cast<std::int16_t>(offsets.size()),
            static_cast<std::int16_t>(table.size())};
  }

  std::string bytes() const {
    std::string out;
    auto put16 = [&out](std::uint32_t v) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(magic);
    for (std::int16_t f : fields()) put16(static_cast<std::uint16_t>(f));
    out += names;
    out.push_back('\0');
    for (std::uint8_t b : booleans) out.push_back(static_cast<char>(b));
    if ((names.size() + 1 + booleans.size()) % 2 != 0) out.push_back('\0');
    for (std::uint32_t n : numbers) {
      put16(n & 0xFFFF);
      if (magic == 01036) put16(n >> 16);
    }
    for (std::uint16_t o : offsets) put16(o);
    out += table;
    return out;
  }
};

}  // namespace runner::testing
