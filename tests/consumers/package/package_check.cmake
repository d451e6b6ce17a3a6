# The runner as a package, from a consumer's side:
#  1. installed from this build, a project outside the tree (examples/writing_a_suite) finds it
#     with find_package, links IntakeRunner::runner, registers its tests with
#     intake_discover_tests and runs them;
#  2. added with add_subdirectory, it gives the same target and none of our own tests; built so
#     with ADDED_CXX (clang when the machine has it), the runner and two suites on it (the
#     example and the fixture suite) compile with that compiler and its standard library too.
#
#   cmake -D MAIN_BUILD=... -D SOURCE=... -D EXAMPLE=... -D WORK=... -D GENERATOR=... -D CTEST=...
#         -D CXX=... -D ADDED_CXX=... -P package_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# --- 1. installed ---------------------------------------------------------------------------
step("install" ${CMAKE_COMMAND} --install "${MAIN_BUILD}" --prefix "${WORK}/prefix")
foreach(installed include/runner/suite.hpp include/runner/declare.hpp lib/cmake/IntakeRunner/IntakeRunnerConfig.cmake
                  lib/cmake/IntakeRunner/IntakeRunnerConfigVersion.cmake lib/cmake/IntakeRunner/IntakeDiscoverTests.cmake)
  if(NOT EXISTS "${WORK}/prefix/${installed}")
    message(FATAL_ERROR "the install lacks ${installed}")
  endif()
endforeach()
if(EXISTS "${WORK}/prefix/include/runner/driver")
  message(FATAL_ERROR "the install holds the runner's internal headers")
endif()

step("configuring the consumer" ${CMAKE_COMMAND} -S "${EXAMPLE}" -B "${WORK}/consumer" -G "${GENERATOR}"
     -D "CMAKE_PREFIX_PATH=${WORK}/prefix" -D "CMAKE_CXX_COMPILER=${CXX}")
step("building the consumer" ${CMAKE_COMMAND} --build "${WORK}/consumer")
step("listing the consumer's tests" ${CTEST} --test-dir "${WORK}/consumer" -N)
foreach(name adds_up greets keeps_lines squares::one squares::three squares::two talks_to_the_network)
  if(NOT step_output MATCHES "Test +#[0-9]+: ${name}( \\(Disabled\\))?\n")
    message(FATAL_ERROR "the consumer's CTest tests lack ${name}:\n${step_output}")
  endif()
endforeach()
# Everything passes but the example's failing comparison, which must fail.
step("running the consumer's tests" ${CTEST} --test-dir "${WORK}/consumer" -E "^adds_up$")
execute_process(COMMAND ${CTEST} --test-dir "${WORK}/consumer" -R "^adds_up$" --output-on-failure
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0 OR NOT out MATCHES "panicked at my_suite.cpp:[0-9]+:[0-9]+:\nassertion failed: sum == 5\n  left: 4\n right: 5")
  message(FATAL_ERROR "the failing example test did not fail with its values and position:\n${out}")
endif()

# --- 2. added as a subdirectory -------------------------------------------------------------
file(MAKE_DIRECTORY "${WORK}/subdirectory")
file(WRITE "${WORK}/subdirectory/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(adds_the_runner LANGUAGES CXX)
enable_testing()
add_subdirectory([[${SOURCE}]] intake)
if(NOT TARGET IntakeRunner::runner)
  message(FATAL_ERROR \"no IntakeRunner::runner\")
endif()
foreach(ours new_alarm_intake zarn fixture_suite api_test intake_bench)
  if(TARGET \${ours})
    message(FATAL_ERROR \"the runner's own target \${ours} is part of the consumer's build\")
  endif()
endforeach()
if(NOT COMMAND intake_discover_tests)
  message(FATAL_ERROR \"no intake_discover_tests\")
endif()
add_executable(my_suite [[${EXAMPLE}/my_suite.cpp]])
target_link_libraries(my_suite PRIVATE IntakeRunner::runner)
add_executable(fixture_suite_again [[${SOURCE}/tests/fixtures/fixture_suite.cpp]])
target_link_libraries(fixture_suite_again PRIVATE IntakeRunner::runner)
")
step("configuring with add_subdirectory" ${CMAKE_COMMAND} -S "${WORK}/subdirectory" -B "${WORK}/subdirectory/build"
     -G "${GENERATOR}" -D "CMAKE_CXX_COMPILER=${ADDED_CXX}" -D CMAKE_BUILD_TYPE=Release)
step("listing its tests" ${CTEST} --test-dir "${WORK}/subdirectory/build" -N)
if(NOT step_output MATCHES "Total Tests: 0")
  message(FATAL_ERROR "add_subdirectory brought tests of ours:\n${step_output}")
endif()
step("building the runner and two suites with ${ADDED_CXX}" ${CMAKE_COMMAND} --build "${WORK}/subdirectory/build")
execute_process(COMMAND "${WORK}/subdirectory/build/my_suite" --test-threads 1 greets keeps_lines squares
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out MATCHES "test result: ok. 5 passed; 0 failed;")
  message(FATAL_ERROR "the example built with ${ADDED_CXX} does not pass:\n${out}")
endif()
message(STATUS "package: installed and added as a subdirectory, both as a consumer sees them")
