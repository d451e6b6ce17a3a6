// A suite whose names CMake and CTest could mangle: spaces, quotes, semicolons, brackets that
// close a bracket argument, `${...}`, a backslash at the end, a leading dash, non-ASCII text.
// Its tests are registered by intake_discover_tests; each one checks that the registration's
// working directory and environment reached it. The ignored test must never run. With
// INTAKE_DISCOVERY_EXIT set, every test ends the process with status 0 instead.

#include <cstdlib>
#include <fstream>
#include <string>

#include "runner/declare.hpp"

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

// Each name is reported as written in its `named` attribute; the functions only need to differ.
INTAKE_TEST_RESULT(dash, runner::named("-starts with a dash"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(backslash, runner::named("back\\slash\\"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(brackets, runner::named("brackets ]=] ]] [[ [=[ ]==]"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(dollar, runner::named("dollar ${HOME} $ENV{PATH} @ONLY@"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(hash, runner::named("hash # and semicolon;here"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(ignored, runner::named("ignored;with reason"), runner::ignore("registered as disabled"),
                   runner::Category::integration) {
  return "an ignored test ran";
}
INTAKE_TEST_RESULT(plain_name, runner::Category::integration) { return registration_reached_test(); }
INTAKE_TEST_RESULT(quotes, runner::named("quotes \"double\" 'single'"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(spaces, runner::named("spaces  two and\tone tab"), runner::Category::integration) {
  return registration_reached_test();
}
INTAKE_TEST_RESULT(unicode, runner::named("unicode_\xc3\xbc_\xe5\x90\x8d\xe5\x89\x8d"), runner::Category::integration) {
  return registration_reached_test();
}

}  // namespace

INTAKE_TEST_MAIN()
