#pragma once
// The text a failed test leaves behind, as every place that writes it (the failures section of
// the console report, a crash's notice, an interrupted run's) shows it.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

// "---- NAME stdout ----\n", the captured output as lossy UTF-8, "\n"; nothing when the test
// captured nothing. With the message of a failed-with-message outcome whose note is not yet in
// the output, the section the output with append_outcome_note's note would give, without a copy
// of the output to put the note in.
void append_failure_section(std::string& out, std::string_view name, std::string_view captured,
                            std::optional<std::string_view> outcome_message = std::nullopt);

// Precedes the message of a failed-with-message outcome in what the test leaves behind.
inline constexpr std::string_view outcome_note_prefix = "note: ";

// The captured output of a failed-with-message outcome: the output, then the note (no line
// feed added).
void append_outcome_note(std::string& captured, std::string_view message);

}  // namespace runner
