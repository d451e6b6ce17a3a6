#pragma once
// Tests made at run time, for runner::test_main: a test from any callable, a test with a
// fixture, and a parametrised test expanded from a table of values into one test per row.
// Each records where it is made (the call's position) as its source position.
//
//   std::vector<runner::TestEntry> tests = runner::parametrised(
//       "parses", rows, [](const Row& row) { INTAKE_CHECK_EQ(parse(row.text), row.value); });
//
// test_main wants its table in byte order of the names, each name once; runner::in_table_order
// sorts a list that was put together from several sources.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runner/check.hpp"
#include "runner/declare.hpp"
#include "runner/position.hpp"
#include "runner/test.hpp"

namespace runner {

// A plain test; the body returns nothing, or a TestResult.
template <class Body>
TestEntry dynamic_test(std::string name, Body body, SourcePosition where = SourcePosition::current()) {
  TestEntry entry;
  entry.desc.name = std::move(name);
  entry.desc.source_path = where.file_name();
  entry.desc.start_line = entry.desc.end_line = where.line();
  entry.desc.start_col = where.column();
  entry.desc.end_col = where.column() + entry.desc.name.size();
  entry.desc.category = Category::unit;
  entry.fn.kind = TestFn::Kind::dynamic_test;
  entry.fn.dynamic_test = [body = std::move(body)]() mutable -> TestResult {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return std::nullopt;
    } else {
      return body();
    }
  };
  return entry;
}

// The fixture is made before the body and destroyed after it, also when the body fails: its
// constructor is the set-up, its destructor the tear-down.
template <class Fixture, class Body>
TestEntry fixture_test(std::string name, Body body, SourcePosition where = SourcePosition::current()) {
  return dynamic_test(
      std::move(name),
      [body = std::move(body)]() mutable {
    Fixture fixture;
    body(fixture);
      },
      where);
}

namespace detail {

template <class Row>
concept NamedRow = requires(const Row& row) {
  std::string(row.name);
};

// A row's part of its test's name: its `name` member, or its value when it prints, or its
// number in the table.
template <class Row>
std::string row_name(const Row& row, std::size_t index) {
  if constexpr (NamedRow<Row>) {
    return std::string(row.name);
  } else if constexpr (Streamable<Row> && !std::is_convertible_v<const Row&, std::string_view>) {
    return show_value(row);
  } else if constexpr (std::is_convertible_v<const Row&, std::string_view>) {
    return std::string(std::string_view(row));
  } else {
    return std::to_string(index);
  }
}

}  // namespace detail

// One test per row, named `stem::row` (see row_name), each calling body(row).
template <class Rows, class Body>
std::vector<TestEntry> parametrised(const std::string& stem, const Rows& rows, Body body,
                                    SourcePosition where = SourcePosition::current()) {
  std::vector<TestEntry> tests;
  std::size_t index = 0;
  for (const auto& row : rows) {
    tests.push_back(dynamic_test(
        stem + "::" + detail::row_name(row, index), [body, row] { body(row); }, where));
    ++index;
  }
  return tests;
}

// The declared tests of a static table and tests made at run time, in byte order of the names
// as test_main wants them.
inline std::vector<TestEntry> in_table_order(std::span<const StaticTest* const> declared,
                                             std::vector<TestEntry> made = {}) {
  for (const StaticTest* test : declared) made.push_back(to_entry(*test));
  std::stable_sort(made.begin(), made.end(),
                   [](const TestEntry& a, const TestEntry& b) { return a.desc.name < b.desc.name; });
  return made;
}

}  // namespace runner
