#pragma once
// Sets of tests declared where they are written, registered like single tests (no main to
// write), each listed at the position of the set's name:
//
//   const std::vector<Square> squares = {{"one", 1, 1}, {"two", 2, 4}};
//   INTAKE_TEST_SET(squared, squares, const Square& row) { INTAKE_CHECK_EQ(row.in * row.in, row.out); }
//       one test per row, `squared::one` and `squared::two` (see runner::parametrised for
//       how a row is named); the rows are read when the run starts
//
//   INTAKE_TEST_TYPES(holds_zero, T, int, double, std::string) { INTAKE_CHECK_EQ(T{}, T{}); }
//       one test per type, named after the type as written: `holds_zero::int`, ...
//
// As with INTAKE_TEST, write the name right after the parenthesis and ", " between arguments.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runner/declare.hpp"
#include "runner/dynamic.hpp"
#include "runner/registry.hpp"

namespace runner::detail {

template <class... Types>
struct TypeList {};

// A set's tests stand where its name does: the name as written ends there, whatever each
// test's full name adds to it.
inline std::vector<TestEntry> declared_set(std::vector<TestEntry> tests, std::size_t name_length) {
  for (TestEntry& test : tests) test.desc.end_col = test.desc.start_col + name_length;
  return tests;
}

// The types of a list as written, split at the commas outside brackets, spaces trimmed.
inline std::vector<std::string> type_names(std::string_view written) {
  std::vector<std::string> names(1);
  int depth = 0;
  for (char c : written) {
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      names.emplace_back();
    } else if (!(c == ' ' && names.back().empty())) {
      names.back() += c;
    }
  }
  for (std::string& name : names) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
  }
  return names;
}

template <class... Types, class Body>
std::vector<TestEntry> typed_tests(std::string_view name, TypeList<Types...>, std::string_view written, Body body,
                                   SourcePosition where) {
  const std::vector<std::string> names = type_names(written);
  std::vector<TestEntry> tests;
  std::size_t index = 0;
  (tests.push_back(dynamic_test(
       std::string(name) + "::" + names[index++], [body] { body(std::type_identity<Types>{}); }, where)),
   ...);
  return declared_set(std::move(tests), name.size());
}

}  // namespace runner::detail

#define INTAKE_DETAIL_SET_WHERE(prefix, arguments_length)                   \
  ::runner::SourcePosition(::runner::SourcePosition::current().file_name(), \
                           ::runner::SourcePosition::current().line(),      \
                           static_cast<std::uint_least32_t>(INTAKE_DETAIL_NAME_COLUMN(prefix, arguments_length)))

// A parametrised set: `INTAKE_TEST_SET(name, rows, parameter) { body }`, one test per row.
#define INTAKE_TEST_SET(name, rows, ...)                                                                           \
  void name(__VA_ARGS__);                                                                                          \
  namespace {                                                                                                      \
  std::vector<::runner::TestEntry> intake_make_##name() {                                                          \
    return ::runner::detail::declared_set(                                                                         \
        ::runner::parametrised(                                                                                    \
            #name, rows, &name,                                                                                    \
            INTAKE_DETAIL_SET_WHERE("INTAKE_TEST_SET(", INTAKE_DETAIL_ARGUMENTS_LENGTH(name, rows, __VA_ARGS__))), \
        sizeof(#name) - 1);                                                                                        \
  }                                                                                                                \
  const ::runner::detail::Registered intake_registered_##name{&intake_make_##name};                                \
  }                                                                                                                \
  void name(__VA_ARGS__)

// Typed tests: `INTAKE_TEST_TYPES(name, T, types...) { body using T }`, one test per type.
#define INTAKE_TEST_TYPES(name, type_parameter, ...)                                                 \
  template <class type_parameter>                                                                    \
  void name();                                                                                       \
  namespace {                                                                                        \
  std::vector<::runner::TestEntry> intake_make_##name() {                                            \
    return ::runner::detail::typed_tests(                                                            \
        #name, ::runner::detail::TypeList<__VA_ARGS__>{}, #__VA_ARGS__,                              \
        []<class intake_type>(std::type_identity<intake_type>) { name<intake_type>(); },             \
        INTAKE_DETAIL_SET_WHERE("INTAKE_TEST_TYPES(",                                                \
                                INTAKE_DETAIL_ARGUMENTS_LENGTH(name, type_parameter, __VA_ARGS__))); \
  }                                                                                                  \
  const ::runner::detail::Registered intake_registered_##name{&intake_make_##name};                  \
  }                                                                                                  \
  template <class type_parameter>                                                                    \
  void name()
