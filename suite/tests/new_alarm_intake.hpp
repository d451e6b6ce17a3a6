#pragma once
// The intake suite's parts: the isolated-home fixture, the three cases and the test table.
// The suite's own tests compile new_alarm_intake.cpp without its main (INTAKE_SUITE_NO_MAIN)
// and reach the parts through this header.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "runner/declare.hpp"

namespace intake {

// Prepares the home directory `home` as zarn expects a user's profile and returns the command
// for zarn with every home lookup pointed into it. Ends the calling test on any failure.
platform::Command cli_command_in_home(const std::string& home);

void stdin_body_accepted();
void message_file_body_accepted();
void positional_mangled_body_rejected();

// The host settings naming zarn at `exe_path`: backslashes become forward slashes, and a
// double quote or control character is escaped as JSON requires, so the file stays valid.
std::string settings_json(std::string_view exe_path);

inline constexpr std::size_t kTableSize = 3;
// The three cases in byte order of their names.
extern const std::array<const runner::StaticTest*, kTableSize> test_table;

}  // namespace intake
