#include "runner/report/xml_text.hpp"

#include <array>
#include <cstdint>

#include "platform/text.hpp"
#include "runner/report/byte_scan.hpp"

namespace runner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kOpen = "<![CDATA[";
constexpr std::string_view kClose = "]]>";

// Bytes that need a look: the C0 controls, 0xEF (lead byte of U+FFFE and U+FFFF) and, per use,
// the markup characters. All others are copied in runs.
enum : std::uint8_t { kPlain = 0, kControl = 1, kLeadEF = 2, kMarkup = 3 };

constexpr std::array<std::uint8_t, 256> make_attribute_table() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = kControl;
  table[0xEF] = kLeadEF;
  for (const char c : {'&', '<', '>', '"', '\''}) table[static_cast<unsigned char>(c)] = kMarkup;
  return table;
}

constexpr std::array<std::uint8_t, 256> make_cdata_table() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = kControl;
  table[0xEF] = kLeadEF;
  for (const char c : {']', '<', '\n'}) table[static_cast<unsigned char>(c)] = kMarkup;
  // Tab and carriage return are allowed characters and stay as they are.
  table['\t'] = kPlain;
  table['\r'] = kPlain;
  return table;
}

constexpr std::array<std::uint8_t, 256> kAttributeTable = make_attribute_table();
constexpr std::array<std::uint8_t, 256> kCdataTable = make_cdata_table();

// Any byte of the CDATA table that is not plain (tab and carriage return are let through to
// the table).
bool word_needs_cdata_look(std::uint64_t word) {
  using namespace byte_scan;
  return (has_less(word, 0x20) | has_byte(word, ']') | has_byte(word, '<') | has_byte(word, 0xEF)) != 0;
}

// U+FFFE and U+FFFF, valid UTF-8 but no XML characters.
bool is_noncharacter_at(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF);
}

// Valid UTF-8 is used in place; anything else is converted first.
template <class Fn>
void with_text(std::string_view bytes, Fn&& fn) {
  if (platform::is_valid_utf8(bytes)) {
    fn(bytes);
  } else {
    const std::string text = platform::lossy_utf8(bytes);
    fn(std::string_view(text));
  }
}

void attribute_of_text(std::string& out, std::string_view text) {
  const char* const data = text.data();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(data[i]);
    const std::uint8_t cls = kAttributeTable[byte];
    if (cls == kPlain || (cls == kLeadEF && !is_noncharacter_at(text, i))) {
      ++i;
      continue;
    }
    out.append(data + run, i - run);
    std::size_t width = 1;
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default:
        out += kReplacement;
        if (cls == kLeadEF) width = 3;
        break;
    }
    i += width;
    run = i;
  }
  out.append(data + run, text.size() - run);
}

// `emit`, when given, receives `out` and then `out` is emptied, each time it holds `chunk` bytes
// or more at a point where step 5 can no longer take back what it holds; so a large output
// goes out in bounded pieces instead of being built whole beside the captured bytes.
IoStatus cdata_of_text(std::string& out, std::string_view text, std::size_t chunk, const CdataWriter* emit) {
  if (emit == nullptr) out.reserve(out.size() + text.size() + kOpen.size() + kClose.size());
  out += kOpen;
  // Where the section opened by the last line feed ends; npos while no such section is open
  // and still empty. Step 5 removes only that one: the wrapper's own opening stays, and so does
  // any "<![CDATA[" that is part of the output.
  std::size_t empty_section_end = std::string::npos;
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  // Hands over what `out` holds, except an empty section opened by the last line feed: step 5
  // may still take that one back.
  auto hand_over = [&]() -> IoStatus {
    const std::size_t keep = empty_section_end == out.size() ? kOpen.size() : 0;
    if (out.size() == keep) return std::nullopt;
    if (auto e = (*emit)(std::string_view(out).substr(0, out.size() - keep))) return e;
    out.erase(0, out.size() - keep);
    empty_section_end = keep != 0 ? out.size() : std::string::npos;
    return std::nullopt;
  };
  while (i < size) {
    // A pending run of plain text goes out once it is a chunk long.
    if (emit != nullptr && i - run >= chunk) {
      out.append(data + run, i - run);
      run = i;
      if (auto e = hand_over()) return e;
    }
    const std::size_t skip_end = emit != nullptr && size - run > chunk ? run + chunk : size;
    while (i + 8 <= skip_end && !word_needs_cdata_look(byte_scan::load8(data + i))) i += 8;
    if (i == size) break;
    const auto byte = static_cast<unsigned char>(data[i]);
    const std::uint8_t cls = kCdataTable[byte];
    if (cls == kPlain || (cls == kLeadEF && !is_noncharacter_at(text, i))) {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    std::size_t width = 1;
    if (byte == ']') {
      if (rest.substr(0, 3) != "]]>") {
        ++i;
        continue;
      }
      out.append(data + run, i - run);
      out += "]]]]><![CDATA[>";  // step 2
      width = 3;
    } else if (byte == '<') {
      if (rest.substr(0, 2) != "<?") {
        ++i;
        continue;
      }
      out.append(data + run, i - run);
      out += "<]]><![CDATA[?";  // step 3
      width = 2;
    } else if (byte == '\n') {
      out.append(data + run, i - run);
      // Step 4, with step 5 applied at once: the only empty section steps 2 to 4 can make is
      // the one between two line feeds in a row.
      if (empty_section_end == out.size()) {
        out.resize(out.size() - kOpen.size());
        out += "&#xA;<![CDATA[";
      } else {
        out += "]]>&#xA;<![CDATA[";
      }
      empty_section_end = out.size();
    } else {
      // A character XML 1.0 forbids: neither markup nor a line feed, so it takes no part in
      // steps 2 to 5 and replacing it here equals replacing it before them.
      out.append(data + run, i - run);
      out += kReplacement;
      if (cls == kLeadEF) width = 3;
    }
    i += width;
    run = i;
    if (emit != nullptr && out.size() >= chunk) {
      if (auto e = hand_over()) return e;
    }
  }
  out.append(data + run, size - run);
  out += kClose;
  if (emit != nullptr) return (*emit)(out);
  return std::nullopt;
}

}  // namespace

void append_xml_attribute(std::string& out, std::string_view bytes) {
  with_text(bytes, [&](std::string_view text) { attribute_of_text(out, text); });
}

std::string cdata_text(std::string_view bytes) {
  std::string out;
  with_text(bytes, [&](std::string_view text) { static_cast<void>(cdata_of_text(out, text, 0, nullptr)); });
  return out;
}

IoStatus write_cdata(std::string_view bytes, const CdataWriter& write, std::size_t chunk) {
  std::string out;
  out.reserve(chunk + 64);
  IoStatus status;
  with_text(bytes, [&](std::string_view text) { status = cdata_of_text(out, text, chunk, &write); });
  return status;
}

}  // namespace runner
