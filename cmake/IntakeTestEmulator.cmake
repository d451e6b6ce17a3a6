# Tests of the Windows cross build run under wine (cmake/wine-run, the build's emulator). Its
# first start in a test run is slow (the prefix, the wine server and its services), so a setup
# test starts it once, ahead of every test, as `wine-run --init` does; every test lists
# INTAKE_EMULATOR_TEST_PROPERTIES among its properties, which makes it wait for that setup,
# also when `ctest -R` picks a single test.
#
#   include(IntakeTestEmulator)
#   ... PROPERTIES ${INTAKE_EMULATOR_TEST_PROPERTIES} ...   for discovered tests
#   intake_tests_wait_for_emulator(<test>...)               for tests added with add_test
#
# Elsewhere the variable, INTAKE_EMULATOR_FIXTURE (the fixture's name) and
# INTAKE_EMULATOR_START_TEST (its setup test's name) are empty.
set(INTAKE_EMULATOR_FIXTURE "")
set(INTAKE_EMULATOR_START_TEST "")
set(INTAKE_EMULATOR_TEST_PROPERTIES "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine-run$")
  get_property(intake_emulator_start_added GLOBAL PROPERTY INTAKE_EMULATOR_START_ADDED)
  if(NOT intake_emulator_start_added)
    add_test(NAME emulator_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init)
    set_tests_properties(emulator_start PROPERTIES FIXTURES_SETUP intake_emulator TIMEOUT 600)
    set_property(GLOBAL PROPERTY INTAKE_EMULATOR_START_ADDED TRUE)
  endif()
  set(INTAKE_EMULATOR_FIXTURE intake_emulator)
  set(INTAKE_EMULATOR_START_TEST emulator_start)
  set(INTAKE_EMULATOR_TEST_PROPERTIES FIXTURES_REQUIRED intake_emulator)
endif()

# Appends the fixture, so the tests keep the fixtures they already require.
function(intake_tests_wait_for_emulator)
  if(INTAKE_EMULATOR_FIXTURE)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED ${INTAKE_EMULATOR_FIXTURE})
  endif()
endfunction()
