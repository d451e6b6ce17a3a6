/*
 * Both functions append to the caller's string; the section converts output and message to lossy
 * UTF-8, while the note is added as raw bytes.
 */
#include "runner/model/sections.hpp"

#include "platform/text.hpp"

namespace runner {

void append_failure_section(std::string& out, std::string_view name, std::string_view captured,
                            std::optional<std::string_view> outcome_message) {
  // A present but empty message still produces a section.
  if (captured.empty() && !outcome_message) return;
  out += "---- ";
  out += name;
  out += " stdout ----\n";
  platform::append_lossy_utf8(out, captured);
  if (outcome_message) {
    out += outcome_note_prefix;
    platform::append_lossy_utf8(out, *outcome_message);
  }
  out += '\n';
}

void append_outcome_note(std::string& captured, std::string_view message) {
  // No separator goes in: "abc" with message "x" becomes "abcnote: x".
  captured += outcome_note_prefix;
  captured += message;
}

}  // namespace runner
