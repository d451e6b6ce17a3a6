/*
 * Checks the conversion of arbitrary bytes to well-formed UTF-8 and between UTF-8 and UTF-16.
 * Fixed examples pin how many replacement characters each ill-formed sequence gives, and a
 * repeatable set of random strings is then compared with Python's decoder. The same random strings
 * tie the UTF-16 conversion to the lossy one, so a change in how one of them replaces bytes shows
 * up against the other.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/text.hpp"
#include "utf16.hpp"

namespace {

using platform::is_valid_utf8;
using platform::lossy_utf8;

// Being a std::string, it can be joined with + to literals. standard_cases is built from it, and
// objects of one source file are initialized in the order of their definitions, so this one has to
// stay above.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// The Unicode Standard's examples of U+FFFD substitution of maximal subparts (chapter 3),
// plus the edges of the well-formed byte table.
const std::vector<Case> standard_cases = {
    {"mixed example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    {"non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41",
     R + R + R + R + R + R + R + R + "A"},
    {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", R + R + R + R + R + R + R + R + "A"},
    {"other ill-formed", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42",
     R + R + R + R + R + "A" + R + R + "B"},
    {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", R + R + R + R + "A"},
    {"empty", "", ""},
    {"ascii with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"valid edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"lead at the end", "abc\xE2\x82", "abc" + R},
    {"invalid after eight ASCII", "12345678\x80" "9", "12345678" + R + "9"},
    {"invalid inside a word", "1234\xFF" "5678901234", "1234" + R + "5678901234"},
};

TEST(LossyUtf8, StandardExamples) {
  for (const auto& c : standard_cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.what;
    // The expected validity is derived, not listed: a string is valid exactly when the conversion
    // leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.what;
  }
}

// Valid bytes are viewed where they are, never copied; others are converted and held.
TEST(LossyText, ViewsValidBytesAndConvertsOthers) {
  const struct {
    const char* what;
    std::string in;
    std::string text;
    bool in_place;
  } cases[] = {
      {"empty", "", "", true},
      {"ASCII", "NEW-ALARM-SCHEDULED\n", "NEW-ALARM-SCHEDULED\n", true},
      {"multi-byte", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", true},
      {"ill-formed", "a\xFF" "b\xE2\x82", "a" + R + "b" + R, false},
  };
  for (const auto& c : cases) {
    // The view may point into c.in, which therefore has to outlive text; the named array sees to
    // that.
    const platform::LossyText text(c.in);
    EXPECT_EQ(std::string(text.view()), c.text) << c.what;
    // Equal addresses prove that nothing was copied, which equal content alone could not show.
    EXPECT_EQ(text.view().data() == c.in.data(), c.in_place) << c.what;
  }
}

TEST(LossyUtf8, AppendKeepsWhatIsThere) {
  std::string out = "prefix:";
  // The string ends in a two-byte lead without its trail, which becomes a single U+FFFD after the
  // kept prefix.
  platform::append_lossy_utf8(out, "x\xC3");
  EXPECT_EQ(out, "prefix:x" + R);
}

// Random byte strings, weighted towards the bytes where decoders go wrong, against Python's
// decoder with errors="replace" (which substitutes maximal subparts the same way).
std::vector<std::string> random_cases() {
  static const unsigned char interesting[] = {
      0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
      0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
  // A fixed seed gives the same strings on each run. The C++ standard fixes the numbers mt19937
  // yields but not what the distribution classes make of them, hence the plain remainders below.
  std::mt19937 gen(20240611);
  std::vector<std::string> cases;
  for (int n = 0; n < 3000; ++n) {
    // The first 2500 strings have 0 to 11 bytes, the last 500 have 0 to 69, long enough to place
    // bad bytes after longer valid stretches.
    std::size_t length = gen() % (n < 2500 ? 12 : 70);
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
      // Of ten draws, 0 to 4 pick from the table, 5 to 7 a lower-case letter, and 8 and 9 any byte
      // at all.
      auto r = gen() % 10;
      if (r < 5) {
        s.push_back(static_cast<char>(interesting[gen() % sizeof interesting]));
      } else if (r < 8) {
        s.push_back(static_cast<char>('a' + gen() % 26));
      } else {
        s.push_back(static_cast<char>(gen() % 256));
      }
    }
    cases.push_back(std::move(s));
  }
  return cases;
}

// Hex keeps each case on one line of the exchange with Python, even if it holds newlines or NULs.
// Reading the bytes as unsigned char matters: a negative char would give a negative index into
// digits. Byte 0xC3 becomes "c3".
std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

TEST(LossyUtf8, AgreesWithPython) {
  const auto cases = random_cases();
  std::string input;
  for (const auto& c : cases) input += to_hex(c) + "\n";
  const char* script =
      "import sys\n"
      "for line in sys.stdin:\n"
      "    b = bytes.fromhex(line.strip())\n"
      "    try:\n"
      "        b.decode('utf-8'); ok = 1\n"
      "    except UnicodeDecodeError:\n"
      "        ok = 0\n"
      "    print(b.decode('utf-8', errors='replace').encode('utf-8').hex(), ok)\n";
  auto run = platform::Command("python3").arg("-c").arg(script).stdin_bytes(input).run();
  // A missing interpreter and a script that exits with an error both end in a skip.
  if (!run || run.value().status.code != 0) GTEST_SKIP() << "python3 is not available";
  std::string expected;
  for (const auto& c : cases) {
    // Here expected holds this library's answers and actual holds Python's, in the same form: the
    // converted bytes in hex, a space, then 1 for valid input or 0.
    expected += to_hex(lossy_utf8(c)) + (is_valid_utf8(c) ? " 1\n" : " 0\n");
  }
  std::string actual = run.value().stdout_bytes;
  // Equal sizes also keep the substr calls below in range, since at never passes the end of
  // expected.
  ASSERT_EQ(actual.size(), expected.size());
  // Line by line, so that a mismatch names its input.
  std::size_t at = 0;
  for (const auto& c : cases) {
    std::size_t end = expected.find('\n', at);
    ASSERT_EQ(actual.substr(at, end - at), expected.substr(at, end - at)) << "input " << to_hex(c);
    at = end + 1;
  }
}

TEST(Utf16, ConversionBothWays) {
  using platform::detail::utf16_to_utf8;
  using platform::detail::utf16_to_utf8_strict;
  using platform::detail::utf8_to_utf16;
  // One character for each UTF-8 length from one to four bytes; the four-byte one takes a
  // surrogate pair in UTF-16.
  const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(utf16_to_utf8(std::u16string_view(text)), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(utf8_to_utf16<char16_t>("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"), text);

  // Unpaired surrogates: a lead at the end, a lead before a non-trail, a lone trail.
  const std::u16string broken = {0x41, 0xDC00, 0x42, 0xD800, 0x43, 0xD83D};
  // Starts as true so that the check after the call proves the conversion cleared it.
  bool valid = true;
  EXPECT_EQ(utf16_to_utf8(std::u16string_view(broken), &valid), "A" + R + "B" + R + "C" + R);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(utf16_to_utf8_strict(std::u16string_view(broken)).has_value());
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string_view(text)).value(),
            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
}

// UTF-8 to UTF-16 replaces ill-formed input exactly as the lossy conversion does.
TEST(Utf16, FromUtf8MatchesLossyConversion) {
  // Going to UTF-16 replaces the ill-formed parts, and the way back then has nothing left to
  // replace, so the round trip must equal lossy_utf8.
  for (const auto& c : random_cases()) {
    auto wide = platform::detail::utf8_to_utf16<char16_t>(c);
    EXPECT_EQ(platform::detail::utf16_to_utf8(std::u16string_view(wide)), lossy_utf8(c))
        << to_hex(c);
  }
}

}  // namespace
