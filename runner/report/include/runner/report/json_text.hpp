#pragma once
// JSON string values: any bytes in, always a valid JSON string out.

#include <string>
#include <string_view>

namespace runner {

// Escapes text that is already valid UTF-8: quote, backslash, the control bytes and 0x7F;
// bytes at or above 0x80 pass unchanged, and so does the slash.
void append_json_escaped(std::string& out, std::string_view utf8);

// A quoted value: the bytes turned into text by the lossy conversion, then escaped.
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace runner
