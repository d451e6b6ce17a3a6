#pragma once
// Text inside the JUnit document: attribute values and CDATA sections that keep the document
// well-formed and on one line, whatever the bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace runner {

// An attribute value (without the quotes). The bytes are turned into text by the lossy
// conversion; & < > " ' become entity references; tab, line feed and carriage return become
// character references (so the value keeps them and the document keeps to one line); the
// characters XML 1.0 forbids (the other control characters, U+FFFE, U+FFFF) become U+FFFD.
// Text of letters, digits and underscores is unchanged.
void append_xml_attribute(std::string& out, std::string_view bytes);

// The captured output as one or more CDATA sections, "<![CDATA[" ... "]]>", in one pass equal to:
//   1. lossy conversion (and, beyond it, every character XML 1.0 forbids becomes U+FFFD),
//   2. "]]>" -> "]]]]><![CDATA[>",
//   3. "<?" -> "<]]><![CDATA[?",
//   4. line feed -> "]]>&#xA;<![CDATA[",
//   5. every empty section "<![CDATA[]]>" that steps 2 to 4 made removed,
//   6. wrapped in "<![CDATA[" and "]]>".
// Step 5 never takes text of the output itself: a literal "<![CDATA[" before a line feed stays
// text (removing it with the section end after it would leave the rest of the output, line
// breaks included, as literal text inside the section). A reader of the document gets the
// text of step 1 back, carriage returns aside (XML reads them as line feeds).
// The result never holds a line feed.
std::string cdata_text(std::string_view bytes);

using platform::IoStatus;
using CdataWriter = std::function<IoStatus(std::string_view)>;
inline constexpr std::size_t kCdataChunk = std::size_t{1} << 20;

// The same text as cdata_text, handed to `write` in pieces of about `chunk` bytes (the last may
// be shorter), so that memory for it stays bounded however large the output; stops at the
// first error `write` answers. Valid UTF-8 is not copied.
IoStatus write_cdata(std::string_view bytes, const CdataWriter& write, std::size_t chunk = kCdataChunk);

}  // namespace runner
