// The parameterized-string interpreter. Values are signed 32-bit and all arithmetic wraps, so
// no input can reach undefined behaviour; the end of the string ends the expansion wherever it
// falls, even inside a "%" sequence.
#include "runner/term/expand.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace runner {

namespace {

// Expands a capability string with its parameters into the bytes to send, and separately strips
// delay markers from the result. Each expand_capability call builds one Expander, whose run()
// copies literal bytes and hands the byte after each "%" to operation(). Operations share the read
// position, the value stack and the parameters, while named variables live with the caller.
// Numbers go through formatted() and format_number(), and conditionals work by moving the read
// position forward with skip(). An error discards the output built so far, whereas a string that
// ends early returns it. drop_delays() expects text that has already been expanded.
struct FormatSpec {
  bool alternate = false;
  bool left = false;
  bool sign = false;
  bool space = false;
  std::uint64_t width = 0;
  std::uint64_t precision = 0;
};

// Conversion to a signed type is modulo 2^32 since C++20, so 0x80000000 becomes INT_MIN and a sum
// past INT_MAX continues from the negative end.
std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
std::uint32_t bits_of(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Digits come out lowest first and are reversed at the end. The loop body runs before the test so
// that 0 yields "0" and not an empty string.
std::string digits_of(std::uint32_t magnitude, std::uint32_t base, bool upper) {
  const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.push_back(table[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// Zeros after the first `sign_len` characters until the text is `total` long.
void zero_pad(std::string& text, std::size_t sign_len, std::uint64_t total) {
  // The test also protects the unsigned subtraction, which would wrap to a huge count for text
  // already longer than `total`. With "-5", a sign length of 1 and a total of 4, two zeros go in
  // after the sign: "-005".
  if (total > text.size()) text.insert(sign_len, static_cast<std::size_t>(total - text.size()), '0');
}

// Precision is applied first, as zeros, and width last, as spaces around the finished text. Both
// are capped at max_format_field, so a huge number in the capability cannot demand a huge string.
// Octal and hexadecimal show the raw 32 bits: -1 in 'x' is "ffffffff".
std::string format_number(std::int32_t value, const FormatSpec& format, char conversion) {
  const std::uint64_t p = std::min(format.precision, max_format_field);
  std::string text;
  switch (conversion) {
    case 'd': {
      const bool negative = value < 0;
      // Negating in unsigned arithmetic keeps INT_MIN representable.
      const std::uint32_t magnitude = negative ? 0u - bits_of(value) : bits_of(value);
      const std::string digits = digits_of(magnitude, 10, false);
      if (format.sign) {
        text = (negative ? "-" : "+") + digits;
        zero_pad(text, 1, p);
      } else if (negative) {
        text = "-" + digits;
        // Precision counts digits here, so the minus sign needs one more place: -5 with precision
        // 3 becomes "-005".
        zero_pad(text, 1, p + 1);
      } else if (format.space) {
        text = digits;
        zero_pad(text, 0, p);
        // Added after the zeros, so the space is not counted in the precision: 5 with precision 3
        // becomes " 005".
        text.insert(0, 1, ' ');
      } else {
        text = digits;
        zero_pad(text, 0, p);
      }
      break;
    }
    case 'o':
      text = digits_of(bits_of(value), 8, false);
      if (format.alternate) {
        // The leading 0 added below counts towards the precision: 8 with precision 4 is "10",
        // padded to "010", then "0010". The test for 0 keeps the unsigned p - 1 from wrapping.
        zero_pad(text, 0, p == 0 ? 0 : p - 1);
        text.insert(0, 1, '0');
      } else {
        zero_pad(text, 0, p);
      }
      break;
    default: {  // 'x' or 'X'
      const bool upper = conversion == 'X';
      text = digits_of(bits_of(value), 16, upper);
      zero_pad(text, 0, p);
      // The prefix goes on after the zeros and outside the precision: 255 with precision 4 gives
      // "0x00ff". Zero gets no prefix.
      if (format.alternate && value != 0) text.insert(0, upper ? "0X" : "0x");
      break;
    }
  }
  // Width covers the whole text, with sign, prefix and zeros included, and never cuts a longer
  // one.
  const std::uint64_t width = std::min(format.width, max_format_field);
  if (width > text.size()) {
    const auto fill = static_cast<std::size_t>(width - text.size());
    if (format.left) {
      text.append(fill, ' ');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  return text;
}

// An unknown option byte is named as the character with that code, so the message stays
// valid UTF-8 whatever the byte.
std::string char_name(unsigned char byte) {
  std::string name;
  if (byte < 0x80) {
    name.push_back(static_cast<char>(byte));
  } else {
    // Codes 0x80 to 0xFF take two UTF-8 bytes: 0xE9 splits into 0xC3 and 0xA9.
    name.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    name.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
  return name;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The state of a single expansion. run() moves the output away, so an object serves for one run,
// and it holds only a view of the string and a reference to the variables, both of which must
// outlive it.
class Expander {
 public:
  Expander(std::string_view cap, std::span<const std::int32_t> params, CapVariables& vars) : cap_(cap), vars_(vars) {
    // At most nine parameters are taken, as "%p" can name no more. Those not given stay 0, so
    // "%p2" with one parameter pushes 0 and is no error.
    const std::size_t given = std::min(params.size(), params_.size());
    std::copy_n(params.begin(), given, params_.begin());
  }

  TermResult<std::string> run() {
    while (pos_ < cap_.size()) {
      const char c = cap_[pos_++];
      if (c != '%') {
        out_.push_back(c);
        continue;
      }
      // A lone "%" at the very end is dropped without an error.
      if (at_end()) break;
      if (auto error = operation(cap_[pos_++])) return TermError{std::move(*error)};
      if (finished_) break;
    }
    return std::move(out_);
  }

 private:
  using Error = std::optional<std::string>;

  bool at_end() const { return pos_ >= cap_.size(); }
  // The next byte of a multi-byte sequence; at the end of the string the expansion is over.
  std::optional<char> next() {
    // Callers return no error when they get nothing here; finished_ is what makes run() stop and
    // return the output so far.
    if (at_end()) {
      finished_ = true;
      return std::nullopt;
    }
    return cap_[pos_++];
  }

  void push(std::int32_t v) { stack_.push_back(v); }
  // On an empty stack `v` is left as it was and the caller reports the error.
  bool pop(std::int32_t& v) {
    if (stack_.empty()) return false;
    v = stack_.back();
    stack_.pop_back();
    return true;
  }

  Error operation(char op) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    switch (op) {
      case '%': out_.push_back('%'); return {};
      case 'c':
        if (!pop(x)) return empty();
        // A zero goes out as 0x80, which keeps NUL bytes out of the sequence. Other values keep
        // their low eight bits: 321 comes out as 65, "A".
        out_.push_back(x == 0 ? static_cast<char>(0x80) : static_cast<char>(bits_of(x) & 0xFF));
        return {};
      case 'd':
      case 'o':
      case 'x':
      case 'X':
        if (!pop(x)) return empty();
        out_ += format_number(x, FormatSpec{}, op);
        return {};
      case 's':
        if (!pop(x)) return empty();
        // The stack holds numbers only, so "%s" fails either way; popping first decides which
        // message is given.
        return non_number();
      // The colon lets a sequence open with "-" or "+", which directly after "%" would be
      // arithmetic: "%:-5d" is left-aligned, "%-" subtracts.
      case ':': return formatted(FormatSpec{}, Field::flags);
      case '#': {
        FormatSpec format;
        format.alternate = true;
        return formatted(format, Field::flags);
      }
      case ' ': {
        FormatSpec format;
        format.space = true;
        return formatted(format, Field::flags);
      }
      case '.': return formatted(FormatSpec{}, Field::precision);
      case 'p': {
        const auto d = next();
        if (!d) return {};
        if (*d < '1' || *d > '9') return "bad param number";
        push(params_[static_cast<std::size_t>(*d - '1')]);
        return {};
      }
      case 'P': {
        const auto name = next();
        if (!name) return {};
        // The name is checked before the pop, so a bad name is reported even when the stack is
        // empty.
        std::int32_t* slot = variable(*name);
        if (slot == nullptr) return "bad variable name in %P";
        if (!pop(x)) return empty();
        *slot = x;
        return {};
      }
      case 'g': {
        const auto name = next();
        if (!name) return {};
        const std::int32_t* slot = variable(*name);
        if (slot == nullptr) return "bad variable name in %g";
        push(*slot);
        return {};
      }
      case '\'': {
        const auto ch = next();
        if (!ch) return {};
        // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 pushes 233.
        push(static_cast<unsigned char>(*ch));
        const auto close = next();
        if (!close) return {};
        if (*close != '\'') return "malformed character constant";
        return {};
      }
      case '{': return int_constant();
      case 'l': return stack_.empty() ? empty() : Error{"a non-str was used with %l"};
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '>':
      case '<':
      case 'A':
      case 'O':
        // The right operand was pushed last and so comes off first: "%{5}%{3}%-" pushes 5 - 3 = 2.
        if (!pop(y) || !pop(x)) return empty();
        push(binary(op, x, y));
        return {};
      case '!':
        if (!pop(x)) return empty();
        // Zero and negative numbers both count as false, in line with 'A' and 'O' in binary().
        push(x <= 0 ? 1 : 0);
        return {};
      case '~':
        if (!pop(x)) return empty();
        push(wrap(~bits_of(x)));
        return {};
      case 'i':
        // Changes the stored parameters, not the stack: a "%p1" before "%i" has pushed the old
        // value, one after it pushes the new. This turns positions counted from 0 into positions
        // counted from 1.
        params_[0] = wrap(bits_of(params_[0]) + 1u);
        params_[1] = wrap(bits_of(params_[1]) + 1u);
        return {};
      case '?':
      // These only mark where a conditional begins and ends; skip() is what pays attention to
      // them.
      case ';': return {};
      case 't':
        if (!pop(x)) return empty();
        // In "%?%p1%t1%e2%;" a first parameter of 0 jumps past "%e" and outputs "2". With 1, the
        // then part outputs "1" and runs into "%e", whose own skip jumps past "%;".
        if (x == 0) skip(true);
        return {};
      case 'e': skip(false); return {};
      default:
        if (is_digit(op)) {
          FormatSpec format;
          // This digit is already consumed, so it seeds the width: for "%12d" the width starts at
          // 1 and formatted() makes it 1 * 10 + 2 = 12.
          format.width = static_cast<std::uint64_t>(op - '0');
          return formatted(format, Field::width);
        }
        return "unrecognized format option " + char_name(static_cast<unsigned char>(op));
    }
  }

  static Error empty() { return "stack is empty"; }
  static Error non_number() { return "non-number on stack with %s"; }

  // Both sets belong to the caller's CapVariables, so values last into another expansion only if
  // the caller passes the same object again. Names outside the letters give null.
  std::int32_t* variable(char name) {
    if (name >= 'A' && name <= 'Z') return &vars_.static_vars[static_cast<std::size_t>(name - 'A')];
    if (name >= 'a' && name <= 'z') return &vars_.dynamic_vars[static_cast<std::size_t>(name - 'a')];
    return nullptr;
  }

  static std::int32_t binary(char op, std::int32_t x, std::int32_t y) {
    switch (op) {
      case '+': return wrap(bits_of(x) + bits_of(y));
      case '-': return wrap(bits_of(x) - bits_of(y));
      case '*': return wrap(bits_of(x) * bits_of(y));
      // A zero divisor gives 0, and INT_MIN / -1 wraps to INT_MIN, instead of trapping.
      case '/':
        if (y == 0) return 0;
        if (y == -1) return wrap(0u - bits_of(x));
        return x / y;
      case 'm':
        // Any remainder by -1 is 0, and answering it here avoids INT_MIN % -1, which is undefined.
        if (y == 0 || y == -1) return 0;
        return x % y;
      case '&': return x & y;
      case '|': return x | y;
      case '^': return x ^ y;
      case '=': return x == y ? 1 : 0;
      case '>': return x > y ? 1 : 0;
      case '<': return x < y ? 1 : 0;
      case 'A': return (x > 0 && y > 0) ? 1 : 0;
      default: return (x > 0 || y > 0) ? 1 : 0;  // 'O'
    }
  }

  Error int_constant() {
    std::int64_t value = 0;
    for (;;) {
      const auto c = next();
      if (!c) return {};
      if (*c == '}') break;
      if (!is_digit(*c)) return "bad int constant";
      value = value * 10 + (*c - '0');
      // Checked after each digit, so `value` never passes ten times INT32_MAX plus 9, well within
      // 64 bits. 2147483647 is accepted and 2147483648 refused; "%{}" pushes 0.
      if (value > INT32_MAX) return "int constant too large";
    }
    push(static_cast<std::int32_t>(value));
    return {};
  }

  // A sequence moves through these in order and never back, which is how formatted() refuses a
  // flag after a width or a second ".".
  enum class Field { flags, width, precision };

  // Flags, then width, then "." and precision, then the conversion; `field` is where the
  // sequence's first byte has already put us.
  Error formatted(FormatSpec format, Field field) {
    for (;;) {
      const auto c = next();
      if (!c) return {};
      switch (*c) {
        case 'd':
        case 'o':
        case 'x':
        case 'X': {
          std::int32_t x = 0;
          if (!pop(x)) return empty();
          out_ += format_number(x, format, *c);
          return {};
        }
        case 's': {
          std::int32_t x = 0;
          if (!pop(x)) return empty();
          return non_number();
        }
        default: break;
      }
      if (is_digit(*c)) {
        const auto digit = static_cast<std::uint64_t>(*c - '0');
        if (field == Field::precision) {
          if (!accumulate(format.precision, digit)) return "format precision overflow";
        } else {
          // The first digit closes the flags: in "%:5-d" the "-" comes too late and is an invalid
          // specifier.
          field = Field::width;
          if (!accumulate(format.width, digit)) return "format width overflow";
        }
        continue;
      }
      if (*c == '.' && field != Field::precision) {
        field = Field::precision;
        continue;
      }
      if (field == Field::flags) {
        switch (*c) {
          // Each `continue` here resumes the outer loop with the next byte; only an unknown byte
          // breaks out to the error below.
          case ' ': format.space = true; continue;
          case '#': format.alternate = true; continue;
          case '+': format.sign = true; continue;
          case '-': format.left = true; continue;
          default: break;
        }
      }
      return "invalid format specifier";
    }
  }

  static bool accumulate(std::uint64_t& field, std::uint64_t digit) {
    // Tests the limit before multiplying, since the unsigned product would wrap unnoticed. The
    // value fits exactly when field is at most (UINT64_MAX - digit) / 10.
    if (field > (UINT64_MAX - digit) / 10) return false;
    field = field * 10 + digit;
    return true;
  }

  // Skips to the end of the conditional being skipped: its "%;", or with `to_else` also its
  // "%e". Nested "%?" ... "%;" pairs are passed over whole.
  void skip(bool to_else) {
    int depth = 0;
    while (pos_ < cap_.size()) {
      // Bytes are taken in pairs from each "%", so the second half of "%%" is not mistaken for the
      // start of an operation. Without a closing "%;" the scan reaches the end of the string, and
      // the expansion ends there normally.
      if (cap_[pos_++] != '%') continue;
      if (at_end()) return;
      const char op = cap_[pos_++];
      if (op == '?') {
        ++depth;
      } else if (op == ';') {
        if (depth == 0) return;
        --depth;
      } else if (op == 'e' && depth == 0 && to_else) {
        return;
      }
    }
  }

  std::string_view cap_;
  CapVariables& vars_;
  std::array<std::int32_t, 9> params_{};
  std::vector<std::int32_t> stack_;
  std::string out_;
  std::size_t pos_ = 0;
  bool finished_ = false;
};

}  // namespace

TermResult<std::string> expand_capability(std::string_view cap, std::span<const std::int32_t> params,
                                          CapVariables& vars) {
  return Expander(cap, params, vars).run();
}

namespace {

// Just past the ">" of the delay whose number starts at `at` (after "$<"), or npos.
std::size_t delay_end(std::string_view bytes, std::size_t at) {
  std::size_t i = at;
  bool point = false;
  for (; i < bytes.size(); ++i) {
    if (bytes[i] == '.' && !point) {
      point = true;
    } else if (!is_digit(bytes[i])) {
      break;
    }
  }
  // At least one digit or point is needed, so "$<>" stays in the text as it is.
  if (i == at) return std::string_view::npos;
  while (i < bytes.size() && (bytes[i] == '*' || bytes[i] == '/')) ++i;
  if (i < bytes.size() && bytes[i] == '>') return i + 1;
  return std::string_view::npos;
}

}  // namespace

// Removes each well-formed "$<...>" delay and copies everything else, so the result is never
// longer than the input: "a$<5*>b" becomes "ab", while "$<x>" is kept whole.
std::string drop_delays(std::string_view expanded) {
  std::string out;
  out.reserve(expanded.size());
  std::size_t i = 0;
  while (i < expanded.size()) {
    // compare() clips the two-byte range at the end of the text, so a final "$" is simply unequal
    // and gets copied.
    if (expanded.compare(i, 2, "$<") == 0) {
      if (const std::size_t end = delay_end(expanded, i + 2); end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out.push_back(expanded[i++]);
  }
  return out;
}

}  // namespace runner
