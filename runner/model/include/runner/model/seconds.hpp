#pragma once
// Durations written as seconds. Every report goes through these, so that no number depends on
// the user's locale or on how the C library rounds.

#include <string>

#include "runner/model/time.hpp"

namespace runner {

// Whole seconds plus nanoseconds over 10^9, as a 64-bit float: the seconds converted first,
// then the quotient added (the order fixes the last bit of the result).
double duration_seconds(Duration d) noexcept;

// The seconds with exactly `decimals` (0 to 3) decimals, rounded from the exact binary value of
// duration_seconds(d), an exact tie going to the even digit: 62.5 ms with 3 decimals is "0.062".
std::string fixed_seconds(Duration d, int decimals);
void append_fixed_seconds(std::string& out, Duration d, int decimals);

// The shortest digit string that reads back to the same double, positional, no exponent, and
// no decimal point when the value is whole: "0", "2", "0.0015", "0.25". A value that is not
// finite has no such form and is written "0".
std::string shortest_decimal(double value);
void append_shortest_decimal(std::string& out, double value);
// shortest_decimal(duration_seconds(d)).
std::string shortest_seconds(Duration d);
void append_shortest_seconds(std::string& out, Duration d);

}  // namespace runner
