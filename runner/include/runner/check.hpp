#pragma once
// Checks that end the test with a failure carrying the check's own position and, for a
// comparison, both values:
//
//   INTAKE_CHECK(ready);                   assertion failed: ready
//   INTAKE_CHECK(ready, "not ready yet");  not ready yet
//   INTAKE_CHECK_EQ(left, right);          assertion failed: left == right
//                                            left: 1
//                                           right: 2
//   INTAKE_CHECK_NE, _LT, _LE, _GT, _GE    the same with their operator
//   INTAKE_CHECK_NEAR(x, 1.0, 0.01);       assertion failed: x is within 0.01 of 1.0
//                                            left: 1.25
//                                           right: 1
//                                            difference: 0.25
//   INTAKE_CHECK_THROWS(parse(""));        passes when the expression throws anything
//   INTAKE_CHECK_THROWS_AS(parse(""), std::invalid_argument);
//   auto file = INTAKE_UNWRAP(open("x"));  the value of an optional or result, or the failure
//
// INTAKE_EXPECT, INTAKE_EXPECT_EQ ... INTAKE_EXPECT_NEAR are the same checks, non-fatal: the
// failure is reported where it happens and the test goes on, to fail at its end.
//
// Each is a macro so that the position is where the check is written; a value whose type has
// no stream operator shows as a placeholder. Two character pointers compare as text (cast to
// const void* to compare addresses), and a null one shows as null. An optional last argument
// of the comparisons is a message that goes before the values. A failed check inside the
// expression of INTAKE_CHECK_THROWS or _THROWS_AS is that check's failure, never the
// exception the check waits for.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "runner/failure.hpp"
#include "runner/position.hpp"

namespace runner::detail {

// The integers that std::cmp_* compare: not bool, not the character types.
template <class T>
concept PlainInteger =
    std::integral<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

// A C string: a pointer to characters, null or not (a character array is never null).
template <class T>
concept CharPointer = std::is_pointer_v<T> && std::is_same_v < std::remove_cv_t<std::remove_pointer_t<T>>,
char > ;

// What compares as text with a C string.
template <class T>
concept TextLike = CharPointer<T> ||
    (!std::is_same_v<T, std::nullptr_t> && std::is_convertible_v<const T&, std::string_view>);

template <class T>
std::optional<std::string_view> as_text(const T& value) {
  if constexpr (CharPointer<T>) {
    if (value == nullptr) return std::nullopt;
  }
  return std::string_view(value);
}

// How a failure message shows a value.
template <class T>
std::string show_value(const T& value) {
  if constexpr (CharPointer<T>) {
    return value == nullptr ? "null" : "\"" + std::string(value) + "\"";
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::nullptr_t>) {
    return "\"" + std::string(std::string_view(value)) + "\"";
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string("'") + value + "'";
  } else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>) {
    return std::to_string(static_cast<int>(value));
  } else if constexpr (std::is_enum_v<T> && !Streamable<T>) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (Streamable<T>) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return "<value without operator<<>";
  }
}

enum class Op { eq, ne, lt, le, gt, ge };

constexpr std::string_view op_text(Op op) noexcept {
  constexpr std::string_view texts[] = {"==", "!=", "<", "<=", ">", ">="};
  return texts[static_cast<int>(op)];
}

// Integers of different signedness compare by value, as the reader of the check means; a C
// string compares as text with any text, a null one equal only to another null one and before
// every text.
template <Op op, class L, class R>
constexpr bool compare(const L& left, const R& right) {
  if constexpr ((CharPointer<L> || CharPointer<R>)&&TextLike<L> && TextLike<R>) {
    return compare<op>(as_text(left), as_text(right));
  } else if constexpr (PlainInteger<L> && PlainInteger<R>) {
    if constexpr (op == Op::eq) return std::cmp_equal(left, right);
    if constexpr (op == Op::ne) return std::cmp_not_equal(left, right);
    if constexpr (op == Op::lt) return std::cmp_less(left, right);
    if constexpr (op == Op::le) return std::cmp_less_equal(left, right);
    if constexpr (op == Op::gt) return std::cmp_greater(left, right);
    if constexpr (op == Op::ge) return std::cmp_greater_equal(left, right);
  } else {
    if constexpr (op == Op::eq) return left == right;
    if constexpr (op == Op::ne) return left != right;
    if constexpr (op == Op::lt) return left < right;
    if constexpr (op == Op::le) return left <= right;
    if constexpr (op == Op::gt) return left > right;
    if constexpr (op == Op::ge) return left >= right;
  }
}

inline std::string headed(std::string_view head, std::string_view message = {}) {
  return message.empty() ? std::string(head) : std::string(message);
}

// A failed check: fatal ones end the test (on the threads where that is safe), non-fatal ones
// let it go on.
template <bool fatal>
void check_failed_as(std::string text, SourcePosition where) {
  if constexpr (fatal) {
    check_failed(std::move(text), where);
  } else {
    expect_failed(std::move(text), where);
  }
}

template <Op op, bool fatal, class L, class R>
void check_compare(const L& left, const R& right, std::string_view left_text, std::string_view right_text,
                   SourcePosition where, std::string_view message = {}) {
  if (compare<op>(left, right)) return;
  std::string text = message.empty() ? "assertion failed: " + std::string(left_text) + " " + std::string(op_text(op)) +
                                           " " + std::string(right_text)
                                     : std::string(message);
  text += "\n  left: " + show_value(left);
  text += "\n right: " + show_value(right);
  check_failed_as<fatal>(std::move(text), where);
}

// A number as the shortest text that reads back to it.
template <class F>
std::string show_number(F value) {
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  return std::string(digits, end);
}

// The three values of a closeness check meet in one floating type (double when all are integers).
template <class L, class R, class T>
using NearType =
    std::conditional_t<std::is_floating_point_v<std::common_type_t<L, R, T>>, std::common_type_t<L, R, T>, double>;

template <bool fatal, class L, class R, class T>
void check_near(const L& left, const R& right, const T& tolerance, std::string_view left_text,
                std::string_view right_text, std::string_view tolerance_text, SourcePosition where,
                std::string_view message = {}) {
  using F = NearType<L, R, T>;
  const F difference = static_cast<F>(left) >= static_cast<F>(right) ? static_cast<F>(left) - static_cast<F>(right)
                                                                     : static_cast<F>(right) - static_cast<F>(left);
  // Written so that NaN, which compares false, fails.
  if (difference <= static_cast<F>(tolerance)) return;
  std::string text = message.empty() ? "assertion failed: " + std::string(left_text) + " is within " +
                                           std::string(tolerance_text) + " of " + std::string(right_text)
                                     : std::string(message);
  text += "\n  left: " + show_number(static_cast<F>(left));
  text += "\n right: " + show_number(static_cast<F>(right));
  text += "\n  difference: " + show_number(difference) + ", more than " + show_number(static_cast<F>(tolerance));
  check_failed_as<fatal>(std::move(text), where);
}

inline void fail_not_thrown(std::string_view expression, std::string_view expected, SourcePosition where) {
  check_failed("expected " + std::string(expression) + " to throw " + std::string(expected) + "; it did not throw",
               where);
}

// Whether the exception being handled is a failed check's.
inline bool current_is_failure() noexcept {
  try {
    throw;
  } catch (const TestFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

// What a caught exception says about itself, for a check that wanted another one.
inline std::string describe_caught() {
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string("an exception that says: ") + e.what();
  } catch (...) {
    return "an exception of another type";
  }
}

// A failed check inside the expression of a throws check: that check's failure, to be passed
// on, not the exception the check waits for (unless it waits for exactly that).
template <class Expected>
bool is_inner_failure(const Expected& caught) noexcept {
  if constexpr (std::is_base_of_v<TestFailure, Expected> || !std::is_polymorphic_v<Expected>) {
    return false;
  } else {
    return dynamic_cast<const TestFailure*>(&caught) != nullptr;
  }
}

template <class R>
concept HasError = requires(const R& r) {
  r.error();
};

// The value by value: the result is often a temporary that ends with the check's statement.
template <class R>
std::remove_cvref_t<decltype(std::declval<R>().value())> unwrap(R&& result, std::string_view expression,
                                                                SourcePosition where) {
  if (!result) {
    std::string text = "expected a value from " + std::string(expression);
    if constexpr (HasError<std::remove_cvref_t<R>>) {
      text += "; got the error " + show_value(result.error());
    } else {
      text += "; got none";
    }
    fail(std::move(text), where);
  }
  return std::forward<R>(result).value();
}

}  // namespace runner::detail

#define INTAKE_CHECK(condition, ...)                                                            \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      ::runner::detail::check_failed(                                                           \
          ::runner::detail::headed("assertion failed: " #condition __VA_OPT__(, ) __VA_ARGS__), \
          ::runner::SourcePosition::current());                                                 \
    }                                                                                           \
  } while (false)

#define INTAKE_EXPECT(condition, ...)                                                           \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      ::runner::detail::expect_failed(                                                          \
          ::runner::detail::headed("assertion failed: " #condition __VA_OPT__(, ) __VA_ARGS__), \
          ::runner::SourcePosition::current());                                                 \
    }                                                                                           \
  } while (false)

#define INTAKE_DETAIL_COMPARE(op, fatal, left, right, ...)          \
  ::runner::detail::check_compare<::runner::detail::Op::op, fatal>( \
      (left), (right), #left, #right, ::runner::SourcePosition::current() __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_CHECK_EQ(left, right, ...) INTAKE_DETAIL_COMPARE(eq, true, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_NE(left, right, ...) INTAKE_DETAIL_COMPARE(ne, true, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_LT(left, right, ...) INTAKE_DETAIL_COMPARE(lt, true, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_LE(left, right, ...) INTAKE_DETAIL_COMPARE(le, true, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_GT(left, right, ...) INTAKE_DETAIL_COMPARE(gt, true, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_GE(left, right, ...) INTAKE_DETAIL_COMPARE(ge, true, left, right __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_EXPECT_EQ(left, right, ...) INTAKE_DETAIL_COMPARE(eq, false, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_EXPECT_NE(left, right, ...) INTAKE_DETAIL_COMPARE(ne, false, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_EXPECT_LT(left, right, ...) INTAKE_DETAIL_COMPARE(lt, false, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_EXPECT_LE(left, right, ...) INTAKE_DETAIL_COMPARE(le, false, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_EXPECT_GT(left, right, ...) INTAKE_DETAIL_COMPARE(gt, false, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_EXPECT_GE(left, right, ...) INTAKE_DETAIL_COMPARE(ge, false, left, right __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_DETAIL_NEAR(fatal, left, right, tolerance, ...)                                 \
  ::runner::detail::check_near<fatal>((left), (right), (tolerance), #left, #right, #tolerance, \
                                      ::runner::SourcePosition::current() __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_CHECK_NEAR(left, right, tolerance, ...) \
  INTAKE_DETAIL_NEAR(true, left, right, tolerance __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_EXPECT_NEAR(left, right, tolerance, ...) \
  INTAKE_DETAIL_NEAR(false, left, right, tolerance __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_CHECK_THROWS(expression)                                                               \
  do {                                                                                                \
    const ::runner::SourcePosition intake_where = ::runner::SourcePosition::current();                \
    bool intake_thrown = false;                                                                       \
    try {                                                                                             \
      static_cast<void>(expression);                                                                  \
    } catch (const ::runner::TestFailure&) {                                                          \
      throw;                                                                                          \
    } catch (...) {                                                                                   \
      intake_thrown = true;                                                                           \
    }                                                                                                 \
    if (!intake_thrown) ::runner::detail::fail_not_thrown(#expression, "an exception", intake_where); \
  } while (false)

#define INTAKE_CHECK_THROWS_AS(expression, exception_type)                                                \
  do {                                                                                                    \
    const ::runner::SourcePosition intake_where = ::runner::SourcePosition::current();                    \
    bool intake_thrown = false;                                                                           \
    try {                                                                                                 \
      static_cast<void>(expression);                                                                      \
    } catch (const exception_type& intake_caught) {                                                       \
      if (::runner::detail::is_inner_failure(intake_caught)) throw;                                       \
      intake_thrown = true;                                                                               \
    } catch (...) {                                                                                       \
      if (::runner::detail::current_is_failure()) throw;                                                  \
      ::runner::detail::check_failed("expected " #expression " to throw " #exception_type "; it threw " + \
                                         ::runner::detail::describe_caught(),                             \
                                     intake_where);                                                       \
      intake_thrown = true;                                                                               \
    }                                                                                                     \
    if (!intake_thrown) ::runner::detail::fail_not_thrown(#expression, #exception_type, intake_where);    \
  } while (false)

#define INTAKE_UNWRAP(...) ::runner::detail::unwrap((__VA_ARGS__), #__VA_ARGS__, ::runner::SourcePosition::current())
