/*
 * Turns durations and doubles into decimal text without using the locale or printf. A duration is
 * split into sign, whole seconds and nanoseconds, then joined into one double, and both output
 * forms start from that double. The fixed form scales it to an integer with exact half-to-even
 * rounding and writes the digits around the point. The shortest form takes the round-trip digits
 * from std::to_chars and places the point itself. The append functions add to the caller's string,
 * and the others wrap them around an empty one.
 */
#include "runner/model/seconds.hpp"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace runner {
namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

struct SplitDuration {
  bool negative = false;
  std::uint64_t seconds = 0;
  std::uint64_t nanos = 0;
};

// Seconds and nanos describe the magnitude, with the sign held apart: -1.5 s becomes negative, 1
// and 500000000. Nanos therefore stays below one billion for either sign.
SplitDuration split(Duration d) noexcept {
  const std::int64_t count = d.count();
  SplitDuration out;
  out.negative = count < 0;
  // Magnitude without overflow for the most negative count.
  const std::uint64_t magnitude =
      out.negative ? static_cast<std::uint64_t>(-(count + 1)) + 1 : static_cast<std::uint64_t>(count);
  out.seconds = magnitude / kNanosPerSecond;
  out.nanos = magnitude % kNanosPerSecond;
  return out;
}

double magnitude_seconds(const SplitDuration& s) noexcept {
  double value = static_cast<double>(s.seconds);
  // The nanoseconds are divided before the addition, so the result is a rounded double and not the
  // exact decimal; the rounding in scaled_round_half_even is decided on this double.
  value += static_cast<double>(s.nanos) / 1e9;
  return value;
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000};

// round(value * 10^decimals), ties to even, decided on the exact binary value. value is
// non-negative and below 2^53; a duration gives at most about 9.3e9, so value * 1000 and
// mantissa * 1000 fit 64 bits with room to spare.
std::uint64_t scaled_round_half_even(double value, int decimals) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = 0;
  if (biased == 0) {
    // Zero and subnormals have no implicit leading bit and share this one exponent. The shift is
    // then 1074, so the function returns 0.
    exponent = -1074;
  } else {
    mantissa |= std::uint64_t{1} << 52;
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, which makes the mantissa a whole
    // number. For 1.5 the biased exponent is 1023, so the exponent is -52 and the mantissa is 3 *
    // 2^51.
    exponent = biased - 1075;
  }
  // value * 10^k == mantissa * 10^k * 2^exponent exactly.
  const std::uint64_t scaled = mantissa * kPow10[decimals];
  if (exponent >= 0) {
    assert(exponent == 0);  // value < 2^53
    return scaled;
  }
  const int shift = -exponent;
  // Returning here also keeps the shifts below within 63 bits, since shifting a 64-bit value by 64
  // or more is undefined. The shift is at least 1, because exponents of zero and above have
  // already returned.
  if (shift >= 64) return 0;  // scaled < 2^63, so the scaled value is below one half
  const std::uint64_t quotient = scaled >> shift;
  const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  // A tie goes to the even neighbour: 0.125 with two decimals scales to 12.5 and gives 12, while
  // 0.375 scales to 37.5 and gives 38.
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
  return quotient;
}

void append_unsigned(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits. std::to_chars writes no terminator, so the end pointer
  // it returns sets the length.
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

}  // namespace

double duration_seconds(Duration d) noexcept {
  const SplitDuration s = split(d);
  const double value = magnitude_seconds(s);
  return s.negative ? -value : value;
}

// The value of decimals indexes kPow10 and sets how much of the three-byte digits buffer is used,
// so it must lie between 0 and 3.
void append_fixed_seconds(std::string& out, Duration d, int decimals) {
  assert(decimals >= 0 && decimals <= 3);
  const SplitDuration s = split(d);
  const std::uint64_t scaled = scaled_round_half_even(magnitude_seconds(s), decimals);
  const std::uint64_t unit = kPow10[decimals];
  // The sign depends on the rounded value, so -0.4 ms with three decimals reads "0.000" and not
  // "-0.000".
  if (s.negative && scaled != 0) out += '-';
  append_unsigned(out, scaled / unit);
  if (decimals == 0) return;
  out += '.';
  std::uint64_t fraction = scaled % unit;
  char digits[3];
  // Filling from the right keeps leading zeros: 1.005 s with three decimals leaves a fraction of
  // 5, which is written as "005".
  for (int i = decimals - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, static_cast<std::size_t>(decimals));
}

std::string fixed_seconds(Duration d, int decimals) {
  std::string out;
  append_fixed_seconds(out, d, decimals);
  return out;
}

// Writes positional notation, never an exponent, and no trailing zeros after a point. Infinities
// and NaN come out as 0, so the result is a plain number for any input.
void append_shortest_decimal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // The scientific form gives the shortest round-trip digits and a decimal exponent; placing
  // the point ourselves gives the positional form.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e_pos = text.find('e');
  const std::string_view mantissa = text.substr(0, e_pos);
  std::string_view exponent_text = text.substr(e_pos + 1);
  // std::from_chars accepts a minus sign but not a plus, which the scientific form writes for
  // exponents of zero and above.
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string digits;
  digits.reserve(mantissa.size());
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // Digits before the point.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // For 0.00125 the digits are 125 and the exponent is -3, so point is -2 and two zeros go between
  // "0." and the digits.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    // All digits lie before the point: 1500 has digits 15 and point 4, so two zeros follow. Zero
    // itself has one digit and point 1, and reads "0".
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    // The point falls inside the digits: 12.5 has digits 125 and point 2, giving "12", the point
    // and "5".
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
}

std::string shortest_decimal(double value) {
  std::string out;
  append_shortest_decimal(out, value);
  return out;
}

void append_shortest_seconds(std::string& out, Duration d) { append_shortest_decimal(out, duration_seconds(d)); }

std::string shortest_seconds(Duration d) {
  std::string out;
  append_shortest_seconds(out, d);
  return out;
}

}  // namespace runner
