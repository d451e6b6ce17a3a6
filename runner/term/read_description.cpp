// Reader of the compiled terminal description format (term(5)): a header of six little-endian
// 16-bit fields, the names, the booleans, the numbers, the string offsets and the string table.
// The extended section that may follow is not needed and not read.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/text.hpp"
#include "runner/term/cap_names.hpp"
#include "runner/term/description.hpp"

namespace runner {

namespace {

// Octal, as to_octal prints it in the error message: 0432 is 0x11A, so such a file begins with the
// bytes 1A 01.
constexpr std::uint16_t magic_16bit = 0432;
constexpr std::uint16_t magic_32bit = 01036;
constexpr std::uint16_t absent_string = 0xFFFF;
constexpr std::uint16_t cancelled_string = 0xFFFE;

// Exact reads fail the whole description when the stream runs dry.
class ByteReader {
 public:
  explicit ByteReader(std::istream& in) : in_(in) {}

  // A short read is an error here. The stream's bad state tells a failed device from data that
  // simply ended.
  TermResult<std::string> read_exact(std::size_t count) {
    std::string bytes = read_up_to(count);
    if (bytes.size() == count) return bytes;
    if (in_.bad()) return TermError{"failed to read from the description"};
    return TermError{"end of file"};
  }

  std::string read_up_to(std::size_t count) {
    std::string bytes(count, '\0');
    if (count > 0) in_.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in_.gcount()));
    // With a count of 0 no read took place, so gcount still holds the previous read's size and the
    // resize above may have filled the string with zeros.
    if (count == 0) bytes.clear();
    return bytes;
  }

 private:
  std::istream& in_;
};

// The caller guarantees that at + 1 is in range. Without the unsigned char casts, a byte of 0x80
// or more could be sign-extended and spoil the upper bits.
std::uint32_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t le32(std::string_view bytes, std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

std::string to_octal(std::uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
    value /= 8;
  } while (value != 0);
  return digits;
}

// Text without a bar gives one name, and empty text gives one empty name, so the result is never
// an empty list.
std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t bar = text.find('|');
    names.emplace_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return names;
    text.remove_prefix(bar + 1);
  }
}

}  // namespace

// Sections have no markers of their own, so they must be read in file order with exactly the sizes
// from the header; one byte too many or too few shifts everything after it. Any error drops what
// was gathered so far.
TermResult<TermDescription> read_description(std::istream& in) {
  ByteReader reader(in);

  auto magic_bytes = reader.read_exact(2);
  if (!magic_bytes) return std::move(magic_bytes).error();
  const std::uint32_t magic = le16(magic_bytes.value(), 0);
  if (magic != magic_16bit && magic != magic_32bit) {
    return TermError{"invalid magic number, found " + to_octal(magic)};
  }
  // Only the numbers section widens with the second magic; header fields and string offsets stay
  // 16 bits in both formats.
  const std::size_t number_width = magic == magic_32bit ? 4 : 2;

  auto header = reader.read_exact(10);
  if (!header) return std::move(header).error();
  std::size_t fields[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    // The signed cast turns 0xFFFF into -1, which counts as an empty section, while 0xFFFE becomes
    // -2 and is refused.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(le16(header.value(), 2 * i)));
    if (value < -1) return TermError{"incompatible file: length fields must be  >= -1"};
    fields[i] = value == -1 ? 0 : static_cast<std::size_t>(value);
  }
  const auto [names_size, bool_count, number_count, string_count, table_size] = fields;

  // The size includes the closing NUL, so 1 is the least possible; a 0 would wrap around in
  // names_size - 1 below.
  if (names_size == 0) return TermError{"incompatible file: names field must be at least 1 byte wide"};
  // These three limits keep the loops below within the capability name tables, which are indexed
  // by position.
  if (bool_count > boolean_cap_count) return TermError{"incompatible file: more booleans than expected"};
  if (number_count > number_cap_count) return TermError{"incompatible file: more numbers than expected"};
  if (string_count > string_cap_count) {
    return TermError{"incompatible file: more string offsets than expected"};
  }

  TermDescription description;

  auto names = reader.read_exact(names_size - 1);
  if (!names) return std::move(names).error();
  if (!platform::is_valid_utf8(names.value())) return TermError{"input not utf-8"};
  description.names = split_names(names.value());
  auto terminator = reader.read_exact(1);
  if (!terminator) return std::move(terminator).error();
  if (terminator.value()[0] != '\0') {
    return TermError{"incompatible file: missing null terminator for names section"};
  }

  auto booleans = reader.read_exact(bool_count);
  if (!booleans) return std::move(booleans).error();
  for (std::size_t i = 0; i < bool_count; ++i) {
    // Only a byte of exactly 1 marks the capability as present; other values leave it out.
    if (booleans.value()[i] == 1) description.booleans.emplace(boolean_cap_names[i]);
  }
  // Numbers start on an even offset.
  if ((names_size + bool_count) % 2 != 0) {
    // The 12-byte header is even, so names and booleans alone decide the parity: 21 + 38 = 59 is
    // odd and one filler byte is skipped.
    auto padding = reader.read_exact(1);
    if (!padding) return std::move(padding).error();
  }

  auto numbers = reader.read_exact(number_count * number_width);
  if (!numbers) return std::move(numbers).error();
  for (std::size_t i = 0; i < number_count; ++i) {
    const std::uint32_t value = number_width == 4 ? le32(numbers.value(), 4 * i) : le16(numbers.value(), 2 * i);
    // All ones is absent; one less is cancelled ("colors@" in the source), which is absent too.
    const std::uint32_t absent = number_width == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    if (value != absent && value != absent - 1) description.numbers.emplace(number_cap_names[i], value);
  }

  auto offsets = reader.read_exact(string_count * 2);
  if (!offsets) return std::move(offsets).error();
  // A table shorter than announced is accepted here; it fails later only if a string in use has no
  // NUL within the bytes that did arrive.
  const std::string table = reader.read_up_to(table_size);
  for (std::size_t i = 0; i < string_count; ++i) {
    const std::uint32_t offset = le16(offsets.value(), 2 * i);
    if (offset == absent_string) continue;
    std::string value;
    // A cancelled string is stored as an empty value, so it is found in the map, unlike a
    // cancelled number, which is left out.
    if (offset != cancelled_string) {
      // An offset past the table and a string without its NUL end in the same error. In
      // "ab\0cd\0", offset 3 gives "cd" and offset 1 gives "b", so strings may share a tail.
      const std::size_t end = offset < table.size() ? table.find('\0', offset) : std::string::npos;
      if (end == std::string::npos) return TermError{"invalid file: missing NUL in string_table"};
      value = table.substr(offset, end - offset);
    }
    description.strings.emplace(string_cap_names[i], std::move(value));
  }
  return description;
}

TermResult<TermDescription> read_description(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  return read_description(in);
}

// The status call follows symbolic links, so a link to a regular file is accepted.
TermResult<TermDescription> read_description_file(const std::string& path) {
  const std::filesystem::path fs_path(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  const auto status = std::filesystem::status(fs_path, ec);
  if (ec) return TermError{ec.message()};
  // Opening a FIFO would wait for a writer and a device may never end: only plain files.
  if (!std::filesystem::is_regular_file(status)) return TermError{"not a regular file"};
  // Binary mode prevents newline translation on Windows, which would change bytes and shift the
  // sections.
  std::ifstream in(fs_path, std::ios::binary);
  if (!in) return TermError{"cannot open the description file"};
  return read_description(in);
}

TermDescription builtin_cygwin_description() {
  TermDescription description;
  description.names = {"cygwin"};
  description.numbers.emplace("colors", 8);
  description.strings.emplace("sgr0", "\x1b[0m");
  description.strings.emplace("bold", "\x1b[1m");
  // %p1 pushes the first parameter and %d prints it, so colour 1 becomes ESC [31m. With 8 colours
  // the parameter runs from 0 to 7, always a single digit.
  description.strings.emplace("setaf", "\x1b[3%p1%dm");
  description.strings.emplace("setab", "\x1b[4%p1%dm");
  return description;
}

}  // namespace runner
