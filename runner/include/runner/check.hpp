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
//   INTAKE_CHECK_THROWS(parse(""));        passes when the expression throws anything
//   INTAKE_CHECK_THROWS_AS(parse(""), std::invalid_argument);
//   auto file = INTAKE_UNWRAP(open("x"));  the value of an optional or result, or the failure
//
// Each is a macro so that the position is where the check is written; a value whose type has
// no stream operator shows as a placeholder. An optional last argument of the comparisons is
// a message that goes before the values.

#include <concepts>
#include <exception>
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
concept PlainInteger = std::integral<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                       !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                       !std::is_same_v<T, char32_t>;

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) { out << value; };

// How a failure message shows a value.
template <class T>
std::string show_value(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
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

// Integers of different signedness compare by value, as the reader of the check means.
template <Op op, class L, class R>
constexpr bool compare(const L& left, const R& right) {
  if constexpr (PlainInteger<L> && PlainInteger<R>) {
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

template <Op op, class L, class R>
void check_compare(const L& left, const R& right, std::string_view left_text, std::string_view right_text,
                   SourcePosition where, std::string_view message = {}) {
  if (compare<op>(left, right)) return;
  std::string text = message.empty() ? "assertion failed: " + std::string(left_text) + " " +
                                           std::string(op_text(op)) + " " + std::string(right_text)
                                     : std::string(message);
  text += "\n  left: " + show_value(left);
  text += "\n right: " + show_value(right);
  fail(std::move(text), where);
}

[[noreturn]] inline void fail_not_thrown(std::string_view expression, std::string_view expected, SourcePosition where) {
  fail("expected " + std::string(expression) + " to throw " + std::string(expected) + "; it did not throw", where);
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

template <class R>
concept HasError = requires(const R& r) { r.error(); };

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

#define INTAKE_CHECK(condition, ...)                                                                   \
  do {                                                                                                 \
    if (!(condition)) {                                                                                \
      ::runner::fail(::runner::detail::headed("assertion failed: " #condition __VA_OPT__(, ) __VA_ARGS__), \
                     ::runner::SourcePosition::current());                                             \
    }                                                                                                  \
  } while (false)

#define INTAKE_DETAIL_COMPARE(op, left, right, ...)                                                          \
  ::runner::detail::check_compare<::runner::detail::Op::op>((left), (right), #left, #right, ::runner::SourcePosition::current() \
                                  __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_CHECK_EQ(left, right, ...) INTAKE_DETAIL_COMPARE(eq, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_NE(left, right, ...) INTAKE_DETAIL_COMPARE(ne, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_LT(left, right, ...) INTAKE_DETAIL_COMPARE(lt, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_LE(left, right, ...) INTAKE_DETAIL_COMPARE(le, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_GT(left, right, ...) INTAKE_DETAIL_COMPARE(gt, left, right __VA_OPT__(, ) __VA_ARGS__)
#define INTAKE_CHECK_GE(left, right, ...) INTAKE_DETAIL_COMPARE(ge, left, right __VA_OPT__(, ) __VA_ARGS__)

#define INTAKE_CHECK_THROWS(expression)                                                                      \
  do {                                                                                                       \
    const ::runner::SourcePosition intake_where = ::runner::SourcePosition::current();                       \
    bool intake_thrown = false;                                                                              \
    try {                                                                                                    \
      static_cast<void>(expression);                                                                         \
    } catch (...) {                                                                                          \
      intake_thrown = true;                                                                                  \
    }                                                                                                        \
    if (!intake_thrown) ::runner::detail::fail_not_thrown(#expression, "an exception", intake_where);        \
  } while (false)

#define INTAKE_CHECK_THROWS_AS(expression, exception_type)                                                   \
  do {                                                                                                       \
    const ::runner::SourcePosition intake_where = ::runner::SourcePosition::current();                       \
    bool intake_thrown = false;                                                                              \
    try {                                                                                                    \
      static_cast<void>(expression);                                                                         \
    } catch (const exception_type&) {                                                                        \
      intake_thrown = true;                                                                                  \
    } catch (...) {                                                                                          \
      ::runner::fail("expected " #expression " to throw " #exception_type "; it threw " +                    \
                         ::runner::detail::describe_caught(),                                                \
                     intake_where);                                                                          \
    }                                                                                                        \
    if (!intake_thrown) ::runner::detail::fail_not_thrown(#expression, #exception_type, intake_where);       \
  } while (false)

#define INTAKE_UNWRAP(...) ::runner::detail::unwrap((__VA_ARGS__), #__VA_ARGS__, ::runner::SourcePosition::current())
