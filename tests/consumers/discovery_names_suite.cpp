// A suite whose names CMake and CTest could mangle: spaces, quotes, semicolons, brackets that
// close a bracket argument, `${...}`, a backslash at the end, a leading dash, non-ASCII text.
// Its tests are registered by intake_discover_tests; each one checks that the registration's
// working directory and environment reached it. The ignored test must never run. With
// INTAKE_DISCOVERY_EXIT set, every test ends the process with status 0 instead.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "runner/entry.hpp"
#include "runner/test.hpp"

namespace {

using runner::TestResult;

TestResult registration_reached_test() {
  // A test that ends the process under the runner with status 0: its registration must still
  // fail, as no summary was written.
  if (std::getenv("INTAKE_DISCOVERY_EXIT") != nullptr) std::_Exit(0);
  // intake_discover_tests(... ENVIRONMENT INTAKE_DISCOVERY_MARK=one;two three ...), semicolon kept.
  const char* mark = std::getenv("INTAKE_DISCOVERY_MARK");
  if (mark == nullptr) return "INTAKE_DISCOVERY_MARK is not set";
  if (std::string(mark) != "one;two three") return "INTAKE_DISCOVERY_MARK is `" + std::string(mark) + "`";
  // The WORKING_DIRECTORY holds this file; a test started elsewhere does not see it.
  if (!std::ifstream("discovery-workdir.marker")) return "not started in the registered working directory";
  return std::nullopt;
}

TestResult never_runs() { return "an ignored test ran"; }

runner::TestEntry entry(std::string name, runner::StaticTestFn fn, bool ignore = false) {
  runner::TestEntry e;
  e.desc.name = std::move(name);
  e.desc.ignore = ignore;
  if (ignore) e.desc.ignore_message = "registered as disabled";
  e.desc.source_path = "tests/consumers/discovery_names_suite.cpp";
  e.desc.start_line = 1;
  e.desc.start_col = 1;
  e.desc.end_line = 1;
  e.desc.end_col = 1 + e.desc.name.size();
  e.desc.category = runner::Category::integration;
  e.fn = runner::TestFn::of(fn);
  return e;
}

// In ascending byte order of the names.
const runner::TestEntry entries[] = {
    entry("-starts with a dash", &registration_reached_test),
    entry("back\\slash\\", &registration_reached_test),
    entry("brackets ]=] ]] [[ [=[ ]==]", &registration_reached_test),
    entry("dollar ${HOME} $ENV{PATH} @ONLY@", &registration_reached_test),
    entry("hash # and semicolon;here", &registration_reached_test),
    entry("ignored;with reason", &never_runs, true),
    entry("plain_name", &registration_reached_test),
    entry("quotes \"double\" 'single'", &registration_reached_test),
    entry("spaces  two and\tone tab", &registration_reached_test),
    entry("unicode_\xc3\xbc_\xe5\x90\x8d\xe5\x89\x8d", &registration_reached_test),
};

const runner::TestEntry* const table[] = {
    &entries[0], &entries[1], &entries[2], &entries[3], &entries[4],
    &entries[5], &entries[6], &entries[7], &entries[8], &entries[9],
};
static_assert(std::size(table) == std::size(entries));

}  // namespace

int main(int argc, char** argv) { return runner::test_main_static(argc, argv, table, std::size(table)); }
