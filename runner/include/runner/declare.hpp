#pragma once
// Declaring a test where it is written. One macro declares the test's function, records at
// compile time the test's name and where the name stands (file through the build's prefix
// map, line, column), and puts the test on the process's list (runner/registry.hpp), so every
// test of every file linked into the executable runs:
//
//   INTAKE_TEST(adds_up) { INTAKE_CHECK_EQ(1 + 1, 2); }
//   INTAKE_TEST(later, runner::ignore("waiting for a fix")) { ... }
//   INTAKE_TEST_MAIN()        in one file of the suite (or link IntakeRunner::main instead)
//
// The name must follow the opening parenthesis directly (no space), as above: its column is
// counted from the macro's position. INTAKE_TEST_TABLE gathers the tests declared before it in
// its file into a read-only array sorted by the bytes of the names, and the compiler refuses
// a table whose names repeat; at start the runner refuses a name declared twice anywhere.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/bench.hpp"
#include "runner/position.hpp"
#include "runner/registry.hpp"
#include "runner/test.hpp"

namespace runner {

// A test as the compiler records it: literal data only, so a table of them is built and
// checked at compile time. The runner turns each into a TestEntry when it starts.
struct StaticTest {
  std::string_view name;
  const char* file = "";
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // of the first character of the name as written
  TestFn::Kind kind = TestFn::Kind::static_test;
  StaticTestFn test = nullptr;
  StaticBenchFn bench = nullptr;
  bool ignore = false;
  bool has_ignore_message = false;
  std::string_view ignore_message;
  ExpectedFailure::Kind expected_failure = ExpectedFailure::Kind::none;
  std::string_view expected_message;
  Category category = Category::unit;
};

// The descriptor and callable the runner works with.
TestEntry to_entry(const StaticTest& test);

// ---- Attributes, written after the name: INTAKE_TEST(name, attribute, ...) ----

struct IgnoreAttribute {
  std::string_view reason;
  bool has_reason = false;
  constexpr IgnoreAttribute operator()(std::string_view why) const noexcept { return {why, true}; }
  constexpr void apply(StaticTest& t) const noexcept {
    t.ignore = true;
    t.has_ignore_message = has_reason;
    t.ignore_message = reason;
  }
};
// Not run unless ignored tests are asked for; `ignore("why")` shows the reason.
inline constexpr IgnoreAttribute ignore{};

struct ShouldFailAttribute {
  std::string_view text;
  bool has_text = false;
  constexpr ShouldFailAttribute operator()(std::string_view message) const noexcept { return {message, true}; }
  constexpr void apply(StaticTest& t) const noexcept {
    t.expected_failure = has_text ? ExpectedFailure::Kind::with_message : ExpectedFailure::Kind::any;
    t.expected_message = text;
  }
};
// Passes only by failing; `should_fail("text")` also wants the text in the failure message.
inline constexpr ShouldFailAttribute should_fail{};

struct NameAttribute {
  std::string_view text;
  constexpr void apply(StaticTest& t) const noexcept { t.name = text; }
};
// A name that is no identifier (spaces, punctuation): reported instead of the function's.
constexpr NameAttribute named(std::string_view text) noexcept { return {text}; }

namespace detail {

constexpr void apply_attribute(StaticTest& t, Category category) noexcept { t.category = category; }
template <class Attribute>
constexpr void apply_attribute(StaticTest& t, const Attribute& attribute) noexcept {
  attribute.apply(t);
}

template <class... Attributes>
constexpr StaticTest static_test(std::string_view name, SourcePosition where, std::uint64_t column,
                                 const Attributes&... attributes) noexcept {
  StaticTest t;
  t.name = name;
  t.file = where.file_name();
  t.line = where.line();
  t.column = column;
  (apply_attribute(t, attributes), ...);
  return t;
}

// The fixture lives from before the body to after it, also when the body fails: its
// constructor sets up, its destructor tears down.
template <class Fixture, void (*Body)(Fixture&)>
TestResult run_with_fixture() {
  Fixture fixture;
  Body(fixture);
  return std::nullopt;
}

template <void (*Body)(Bencher&)>
TestResult run_bench(Bencher& bencher) {
  Body(bencher);
  return std::nullopt;
}

// The tests of a file are numbered by __COUNTER__ as they are declared, each number a
// specialisation of the file's slot template; a number that no test took leaves the template
// incomplete, which says so.
template <class Slot>
constexpr const StaticTest* slot_test() noexcept {
  if constexpr (requires { Slot::test; }) {
    return Slot::test;
  } else {
    return nullptr;
  }
}

// A name as a template argument, so that a compile error can show it.
template <std::size_t N>
struct NameText {
  char text[N + 1]{};
  constexpr NameText(std::string_view name) noexcept { std::copy_n(name.data(), N, text); }
};

// False for the two neighbouring names that break the table: equal, or out of byte order.
template <NameText Earlier, NameText Later>
inline constexpr bool names_unique_and_in_byte_order = false;

template <std::size_t N>
constexpr std::size_t first_table_fault(const std::array<const StaticTest*, N>& table) noexcept {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(table[i - 1]->name < table[i]->name)) return i;
  }
  return N;
}

template <class Gather>
constexpr auto sorted_table() noexcept {
  constexpr auto slots = Gather{}();
  constexpr std::size_t count = static_cast<std::size_t>(
      std::count_if(slots.begin(), slots.end(), [](const StaticTest* t) { return t != nullptr; }));
  std::array<const StaticTest*, count> table{};
  std::copy_if(slots.begin(), slots.end(), table.begin(), [](const StaticTest* t) { return t != nullptr; });
  std::sort(table.begin(), table.end(), [](const StaticTest* a, const StaticTest* b) { return a->name < b->name; });
  return table;
}

// The table, or a compile error that names the two names at fault.
template <class Gather>
constexpr auto checked_table() noexcept {
  constexpr auto table = sorted_table<Gather>();
  constexpr std::size_t fault = first_table_fault(table);
  if constexpr (fault < table.size()) {
    constexpr std::string_view earlier = table[fault - 1]->name;
    constexpr std::string_view later = table[fault]->name;
    static_assert(names_unique_and_in_byte_order<NameText<earlier.size()>(earlier), NameText<later.size()>(later)>,
                  "every test needs a name of its own: these two are the same");
  }
  return table;
}

}  // namespace detail

// The static-table entry for a table of declared tests.
int test_main_static(int argc, char** argv, std::span<const StaticTest* const> table);

// The entry for every registered test (runner/registry.hpp): what INTAKE_TEST_MAIN's main and
// the main library call.
int test_main(int argc, char** argv);

// The entry for a table made at run time (declared tests and made ones together, see
// runner/dynamic.hpp): reads the process arguments as the static entry does, then runs the
// main routine. The table must be in byte order of the names, each name once.
int test_main(int argc, char** argv, std::vector<TestEntry> entries);

}  // namespace runner

#if defined(__clang__)
// clang records the invocation's closing parenthesis: step back over the arguments.
#define INTAKE_DETAIL_NAME_COLUMN(prefix, arguments_length) \
  (::runner::SourcePosition::current().column() - (arguments_length))
#else
// g++ records the macro's name: step over it and the parenthesis.
#define INTAKE_DETAIL_NAME_COLUMN(prefix, arguments_length) \
  (::runner::SourcePosition::current().column() + (sizeof(prefix) - 1))
#endif

// The length of the arguments as written: the name, then ", " and the attributes.
#define INTAKE_DETAIL_ARGUMENTS_LENGTH(name, ...) (sizeof(#name) - 1 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1))

#define INTAKE_DETAIL_DECLARE(prefix, arguments_length, signature, adapter, name, ...)                                 \
  signature;                                                                                                           \
  namespace {                                                                                                          \
  constexpr ::runner::StaticTest intake_static_test_##name = [] {                                                      \
    ::runner::StaticTest t =                                                                                           \
        ::runner::detail::static_test(#name, ::runner::SourcePosition::current(),                                      \
                                      INTAKE_DETAIL_NAME_COLUMN(prefix, arguments_length) __VA_OPT__(, ) __VA_ARGS__); \
    adapter;                                                                                                           \
    return t;                                                                                                          \
  }();                                                                                                                 \
  template <std::size_t>                                                                                               \
  struct intake_test_slot;                                                                                             \
  template <>                                                                                                          \
  struct intake_test_slot<__COUNTER__> {                                                                               \
    [[maybe_unused]] static constexpr const ::runner::StaticTest* test = &intake_static_test_##name;                   \
  };                                                                                                                   \
  const ::runner::detail::Registered intake_registered_##name{intake_static_test_##name};                              \
  }                                                                                                                    \
  signature

// A test: `INTAKE_TEST(name, attributes...) { body }`. The body returns nothing and fails by
// a failed check (or any exception).
#define INTAKE_TEST(name, ...)                                                                                        \
  INTAKE_DETAIL_DECLARE("INTAKE_TEST(", INTAKE_DETAIL_ARGUMENTS_LENGTH(name __VA_OPT__(, ) __VA_ARGS__), void name(), \
                        (t.kind = ::runner::TestFn::Kind::static_test, t.test = &::runner::run_body<&name>),          \
                        name __VA_OPT__(, ) __VA_ARGS__)

// A test whose body returns runner::TestResult: std::nullopt for success, or an error text
// that fails the test and is shown with its output.
#define INTAKE_TEST_RESULT(name, ...)                                                                                \
  INTAKE_DETAIL_DECLARE("INTAKE_TEST_RESULT(", INTAKE_DETAIL_ARGUMENTS_LENGTH(name __VA_OPT__(, ) __VA_ARGS__),      \
                        ::runner::TestResult name(), (t.kind = ::runner::TestFn::Kind::static_test, t.test = &name), \
                        name __VA_OPT__(, ) __VA_ARGS__)

// A test with a fixture: `INTAKE_TEST_FIXTURE(name, Fixture, attributes...) { body }`. A
// Fixture is default-constructed before the body, which sees it as `fixture`, and destroyed
// after it.
#define INTAKE_TEST_FIXTURE(name, Fixture, ...)                                                                     \
  INTAKE_DETAIL_DECLARE(                                                                                            \
      "INTAKE_TEST_FIXTURE(", INTAKE_DETAIL_ARGUMENTS_LENGTH(name, Fixture __VA_OPT__(, ) __VA_ARGS__),             \
      void name([[maybe_unused]] Fixture& fixture),                                                                 \
      (t.kind = ::runner::TestFn::Kind::static_test, t.test = &::runner::detail::run_with_fixture<Fixture, &name>), \
      name __VA_OPT__(, ) __VA_ARGS__)

// A benchmark: `INTAKE_BENCH(name) { bencher.iter([] { ... }); }`, measured with --bench and
// run once as a test otherwise.
#define INTAKE_BENCH(name, ...)                                                                       \
  INTAKE_DETAIL_DECLARE(                                                                              \
      "INTAKE_BENCH(", INTAKE_DETAIL_ARGUMENTS_LENGTH(name __VA_OPT__(, ) __VA_ARGS__),               \
      void name([[maybe_unused]] ::runner::Bencher& bencher),                                         \
      (t.kind = ::runner::TestFn::Kind::static_bench, t.bench = &::runner::detail::run_bench<&name>), \
      name __VA_OPT__(, ) __VA_ARGS__)

// The table of every test declared above it in this file, sorted by name at compile time. The
// tests of one table are declared in one namespace, this one or one it encloses. The table is
// the file's own (internal linkage): two files may both name theirs `tests`.
#define INTAKE_TEST_TABLE(table_name)                                 \
  namespace {                                                         \
  struct intake_gather_##table_name {                                 \
    constexpr auto operator()() const noexcept {                      \
      return []<std::size_t... I>(std::index_sequence<I...>) {        \
        return std::array<const ::runner::StaticTest*, sizeof...(I)>{ \
            ::runner::detail::slot_test<intake_test_slot<I>>()...};   \
      }                                                               \
      (std::make_index_sequence<__COUNTER__>{});                      \
    }                                                                 \
  };                                                                  \
  }                                                                   \
  constexpr auto table_name = ::runner::detail::checked_table<intake_gather_##table_name>()

// A main that runs every registered test of the executable, whichever file declared it. One
// file of the suite holds it, with tests of its own or none.
#define INTAKE_TEST_MAIN() \
  int main(int argc, char** argv) { return ::runner::test_main(argc, argv); }
