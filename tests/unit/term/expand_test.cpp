// Capability expansion: the language, formatted writes and every error text.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "runner/term/expand.hpp"

namespace runner {
namespace {

// Runs capability strings through expand_capability and compares the outcome with exact bytes or
// an exact error text. Each table row becomes a Case through ok or err, and the one TEST_P body
// hands it to run, which reduces success and failure to a single string. The plain tests at the
// end cover what a row cannot show: drop_delays, variables kept between two calls, and a parameter
// list longer than nine.
struct Case {
  std::string cap;
  // Taken in order as %p1, %p2 and so on; a list shorter than the capability asks for is valid,
  // and the rest read as 0.
  std::vector<std::int32_t> params;
  std::string expected;  // expanded bytes, or the error text when `fails`
  bool fails = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// The capability is printed unescaped, so control bytes such as \x1b reach the test output raw.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.cap << '"'; }

std::string run(const Case& c) {
  // A new set for each case keeps rows independent: "%gB%gb%+%d" gives 0 whatever rows ran before
  // it.
  CapVariables vars;
  auto result = expand_capability(c.cap, c.params, vars);
  // The prefix makes the wrong kind of outcome a mismatch that explains itself: an err row that
  // expands to 7 yields "ok: 7", never the bare text.
  if (c.fails) return result ? "ok: " + result.value() : result.error().message;
  return result ? result.value() : "error: " + result.error().message;
}

// Instantiated suites are named with their prefix, as in Documented/Expansion, so the plain TESTs
// called Expansion form a separate suite and can do without this fixture.
class Expansion : public ::testing::TestWithParam<Case> {};

TEST_P(Expansion, GivesExactBytesOrErrorText) { EXPECT_EQ(run(GetParam()), GetParam().expected); }

Case ok(std::string cap, std::vector<std::int32_t> params, std::string expected) {
  return {std::move(cap), std::move(params), std::move(expected), false};
}
Case err(std::string cap, std::vector<std::int32_t> params, std::string message) {
  return {std::move(cap), std::move(params), std::move(message), true};
}

// The conditional rows take one branch each: 3 is below 8, so "3" and the value give "33"; 12 is
// not, so "9" and 12 - 8 give "94". The colon in "%:-4d" marks the minus as a flag, since "%-"
// alone subtracts.
INSTANTIATE_TEST_SUITE_P(Documented, Expansion, ::testing::Values(
    ok("%p1%d", {7}, "7"),
    ok("%p1%{10}%+%d", {5}, "15"),
    ok("%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", {3}, "33"),
    ok("%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", {12}, "94"),
    ok("%p1%c", {0}, "\x80"),
    ok("%p1%:-4d|", {5}, "5   |"),
    ok("%p1%.3d", {5}, "005"),
    ok("%p1%#x", {255}, "0xff"),
    ok("%p1%#x", {0}, "0"),
    err("%d", {}, "stack is empty"),
    err("%z", {}, "unrecognized format option z")));

// Binary operators take the top of the stack as their right operand: with z = 10 and A = 3,
// "%gz%gA%-" is 10 - 3 = 7. Constants cannot carry a sign, so rows build negatives by subtracting
// from 0. Division truncates toward zero (7 / -2 is -3), and a remainder keeps the dividend's sign
// (-7 by 2 leaves -1).
INSTANTIATE_TEST_SUITE_P(Language, Expansion, ::testing::Values(
    ok("a%%b", {}, "a%b"),
    ok("\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"),
    ok("%p9%d%p2%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "92"),
    ok("%p3%d", {1}, "0"),  // missing parameters are 0
    ok("%p1%c%p2%c", {0x141, -1}, "\x41\xff"),
    ok("%'A'%d%'\xe9'%d", {}, "65233"),
    ok("%{}%d%{2147483647}%d", {}, "02147483647"),
    ok("%p1%PA%p2%Pz%gz%gA%-%d", {3, 10}, "7"),
    ok("%gB%gb%+%d", {}, "0"),  // variables start at 0
    ok("%{2147483647}%{1}%+%d", {}, "-2147483648"),
    ok("%{0}%{2147483647}%-%{2}%-%d", {}, "2147483647"),  // -2^31 - 1 wraps
    ok("%{65536}%{65536}%*%d", {}, "0"),
    ok("%{7}%{2}%/%d %{7}%{0}%{2}%-%/%d %{7}%{3}%m%d", {}, "3 -3 1"),
    ok("%{0}%{7}%-%{2}%m%d", {}, "-1"),
    ok("%{12}%{10}%&%d %{12}%{10}%|%d %{12}%{10}%^%d", {}, "8 14 6"),
    ok("%{3}%{3}%=%d%{4}%{3}%>%d%{3}%{4}%>%d%{3}%{4}%<%d", {}, "1101"),
    ok("%{1}%{2}%A%d%{1}%{0}%A%d%{0}%{0}%O%d%{0}%{5}%O%d", {}, "1001"),
    ok("%{0}%{2}%-%{1}%A%d", {}, "0"),  // "true" means greater than 0
    ok("%{0}%!%d%{0}%{3}%-%!%d%{3}%!%d", {}, "110"),
    ok("%{0}%~%d", {}, "-1"),
    ok("%?%p1%t yes%; end", {1}, " yes end"),
    ok("%?%p1%t yes%; end", {0}, " end"),
    // Nested conditionals are skipped whole; only the outer %e and %; count.
    ok("%?%p1%t[%?%p2%tA%eB%;]%eE%;.", {0, 1}, "E."),
    ok("%?%p1%t[%?%p2%tA%eB%;]%eE%;.", {1, 0}, "[B]."),
    ok("%?%p1%t[%?%p2%tA%eB%;]%eE%;.", {1, 1}, "[A]."),
    ok("%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"),
    ok("%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {5}, "other"),
    ok("%?%p1%t%%x%e%%y%;", {0}, "%y"),  // "%%" while skipping is not a "%e"
    ok("%?%p1%tnever", {0}, ""),          // skipping off the end is a normal end
    // The end of the string ends every sequence quietly, keeping the output so far.
    ok("ab%", {}, "ab"), ok("ab%p", {}, "ab"), ok("ab%'", {}, "ab"), ok("ab%'x", {}, "ab"),
    ok("ab%{12", {}, "ab"), ok("ab%P", {}, "ab"), ok("ab%g", {}, "ab"),
    ok("ab%:", {}, "ab"), ok("ab%5", {}, "ab"), ok("ab%:-5.2", {}, "ab")));

// Division by zero and the one quotient that overflows have chosen results, never a trap.
INSTANTIATE_TEST_SUITE_P(DivisionEdges, Expansion, ::testing::Values(
    ok("%{7}%{0}%/%d", {}, "0"),
    ok("%{7}%{0}%m%d", {}, "0"),
    ok("%p1%{0}%{1}%-%/%d", {INT_MIN}, "-2147483648"),
    ok("%p1%{0}%{1}%-%m%d", {INT_MIN}, "0"),
    ok("%p1%{0}%{1}%-%*%d", {INT_MIN}, "-2147483648")));

// Precision pads with zeros before width pads with spaces, so 42 under "%8.4d" becomes 0042 and
// then fills eight columns. Two results differ from C's printf: "%#o" of 0 is "00", and "%.0d" of
// 0 still prints "0". The width 18446744073709551615 is 2^64 - 1, the largest that parses, and is
// then clamped.
INSTANTIATE_TEST_SUITE_P(FormattedWrites, Expansion, ::testing::Values(
    ok("%p1%d|%p1%o|%p1%x|%p1%X", {-1}, "-1|37777777777|ffffffff|FFFFFFFF"),
    ok("%p1%d", {INT_MIN}, "-2147483648"),
    ok("%p1%:+d|%p2%:+d", {5, -5}, "+5|-5"),
    ok("%p1%:+.3d|%p2%:+.3d", {5, -5}, "+05|-05"),  // the sign counts toward the precision
    ok("%p1%.3d|%p1%.1d", {-5}, "-005|-5"),           // ... but not without the sign flag
    ok("%p1% d|%p2% d|%p1% .3d", {7, -7}, " 7|-7| 007"),
    ok("%p1% .3d", {-7}, "-007"),
    ok("%p1%.0d|%p2%.0d", {0, 3}, "0|3"),
    ok("%p1%#o|%p2%#o|%p1%#.4o|%p3%#o", {8, 0, 0}, "010|00|0010|00"),
    ok("%p1%.4o|%p1%o", {8}, "0010|10"),
    ok("%p1%#X|%p1%#.4x|%p1%.4x", {255}, "0XFF|0x00ff|00ff"),
    ok("%p1%5d|%p1%:-5d|%p1%05d", {42}, "   42|42   |   42"),  // "0" is a width digit
    ok("%p1%8.4d|%p1%:-#8x|%p1%2d", {42}, "    0042|0x2a    |42"),
    ok("%p1%:+- 3d|", {1}, "+1 |"),
    ok("%p1%:# x", {10}, "0xa"),
    ok("%p1%.65536d", {7}, std::string(65534, '0') + "7"),  // clamped to 65535
    ok("%p1%9999999999999999999d", {7}, std::string(65534, ' ') + "7"),
    ok("%p1%18446744073709551615d", {1}, std::string(65534, ' ') + "1")));

// Several rows sit just past a limit: 2147483648 is one above the largest int constant, and
// 18446744073709551616 is one above the largest width or precision. An empty stack is reported
// ahead of a wrong operand type, so "%l" gives a different text with and without a parameter. The
// byte \xe9 is named in the message as the UTF-8 form of U+00E9.
INSTANTIATE_TEST_SUITE_P(Errors, Expansion, ::testing::Values(
    err("%c", {}, "stack is empty"),
    err("%{1}%+", {}, "stack is empty"),
    err("%!", {}, "stack is empty"),
    err("%~", {}, "stack is empty"),
    err("%t", {}, "stack is empty"),
    err("%PA", {}, "stack is empty"),
    err("%:5d", {}, "stack is empty"),
    err("%s", {}, "stack is empty"),
    err("%p1%s", {1}, "non-number on stack with %s"),
    err("%p1%:-5s", {1}, "non-number on stack with %s"),
    err("%p0", {}, "bad param number"),
    err("%px", {}, "bad param number"),
    err("%{1}%P1", {}, "bad variable name in %P"),
    err("%g%", {}, "bad variable name in %g"),
    err("%'ab'", {}, "malformed character constant"),
    err("%{2147483648}", {}, "int constant too large"),
    err("%{99999999999999999999}", {}, "int constant too large"),
    err("%{-1}", {}, "bad int constant"),
    err("%{1 }", {}, "bad int constant"),
    err("%l", {}, "stack is empty"),
    err("%p1%l", {}, "a non-str was used with %l"),
    err("%p1%:5-d", {1}, "invalid format specifier"),
    err("%p1%.2#d", {1}, "invalid format specifier"),
    err("%p1%.2.3d", {1}, "invalid format specifier"),
    err("%p1%:c", {1}, "invalid format specifier"),
    err("%p1%5%", {1}, "invalid format specifier"),
    err("%p1%18446744073709551616d", {1}, "format width overflow"),
    err("%p1%.18446744073709551616d", {1}, "format precision overflow"),
    err("%\xe9", {}, "unrecognized format option \xc3\xa9"),
    err("%S", {}, "unrecognized format option S"),
    err("ok%p1%d%z", {1}, "unrecognized format option z")));  // partial output is dropped

// Delays are dropped whole; a "$<" that does not form one stays as it is.
TEST(DropDelays, LeavesEverythingButWellFormedDelays) {
  // A delay needs at least one digit, on either side of the point, so "$<.5>" and "$<1.>" go while
  // "$<>" and "$<*>" stay. In "$<$<4>>" only the inner delay goes, and the outer characters left
  // behind read "$<>".
  const std::pair<std::string, std::string> rows[] = {
      {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
      {"a$<5>b$<5.5*/>c$<12.34>d$<.5>e$<1.>f$<5**>g$<0>h", "abcdefgh"},
      {"$<>a$<x>b$<*>c$<-1>d$< 5>e", "$<>a$<x>b$<*>c$<-1>d$< 5>e"},
      {"a$<5", "a$<5"},              // never closed
      {"a$<5.5.5>b", "a$<5.5.5>b"},  // one decimal point at most
      {"a$<5/5>b", "a$<5/5>b"},      // digits after the suffixes
      {"$<$<4>>", "$<>"},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(drop_delays(in), out) << in;
}

TEST(Expansion, VariablesPersistInTheGivenSetUntilTheCallerTakesAFreshOne) {
  CapVariables vars;
  const std::vector<std::int32_t> none;
  // Storing prints nothing, so success is the only thing to check here; it is an ASSERT because
  // the lines below rely on both stores.
  ASSERT_TRUE(expand_capability("%{5}%PA%{6}%Pb", none, vars));
  // The letter's case picks the array and its place in the alphabet the index: A is
  // static_vars[0], b is dynamic_vars[1].
  EXPECT_EQ(vars.static_vars[0], 5);
  EXPECT_EQ(vars.dynamic_vars[1], 6);
  // Reuses the same set, so 5 + 6 gives 11; a fresh one would give 0.
  auto again = expand_capability("%gA%gb%+%d", none, vars);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), "11");
}

TEST(Expansion, ExtraParametersBeyondNineAreIgnored) {
  CapVariables vars;
  // A parameter is named by one digit from 1 to 9, so the tenth value cannot be reached; passing
  // it must neither fail nor shift the others.
  const std::vector<std::int32_t> params = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto result = expand_capability("%p9%d", params, vars);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value(), "9");
}

}  // namespace
}  // namespace runner
