# The runner as a package, from a consumer's side, by each of the three routes; on each, a
# suite of three files with no table and no main (three_files/) registers its tests with
# intake_discover_tests and ctest lists and runs them:
#  1. installed from this build, a project outside the tree (examples/writing_a_suite, and
#     three_files) finds it with find_package;
#  2. added with add_subdirectory, it gives the same targets and none of our own tests; built so
#     with ADDED_CXX (clang when the machine has it), the runner and the suites on it (the
#     example, the fixture suite and three_files) compile with that compiler and its standard
#     library too;
#  3. brought in by FetchContent (from this source tree), it gives the same again.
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

# The three-file suite's CTest tests in a build: exactly these names, listed from all three
# files, and every one that is not disabled passes when ctest runs it.
set(THREE_FILES "${CMAKE_CURRENT_LIST_DIR}/three_files")
function(check_three_files route build)
  step("listing the three-file suite's tests (${route})" ${CTEST} --test-dir "${build}" -N)
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" listed "${step_output}")
  string(REGEX REPLACE "Test +#[0-9]+: " "" listed "${listed}")
  string(CONCAT expected "adds_up;counts_in_a_thread;greets;squared::one;squared::two;starts_empty::std::string;"
                         "starts_empty::std::wstring;waits_for_the_network (Disabled)")
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "the three-file suite's CTest tests by ${route} are\n  ${listed}\nnot\n  ${expected}")
  endif()
  step("running the three-file suite's tests (${route})" ${CTEST} --test-dir "${build}" --output-on-failure)
  if(NOT step_output MATCHES "100% tests passed, 0 tests failed out of 7\n")
    message(FATAL_ERROR "the three-file suite by ${route} did not pass:\n${step_output}")
  endif()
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
foreach(name adds_up greets keeps_lines squares::one squares::three squares::two squares_in_threads talks_to_the_network)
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

step("configuring the three-file suite (find_package)" ${CMAKE_COMMAND} -S "${THREE_FILES}" -B "${WORK}/three_files"
     -G "${GENERATOR}" -D INTAKE_ROUTE=find_package -D "CMAKE_PREFIX_PATH=${WORK}/prefix" -D "CMAKE_CXX_COMPILER=${CXX}")
step("building the three-file suite (find_package)" ${CMAKE_COMMAND} --build "${WORK}/three_files")
check_three_files(find_package "${WORK}/three_files")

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
add_executable(my_suite [[${EXAMPLE}/my_suite.cpp]] [[${EXAMPLE}/my_threads.cpp]])
target_link_libraries(my_suite PRIVATE IntakeRunner::runner)
add_executable(fixture_suite_again [[${SOURCE}/tests/fixtures/fixture_suite.cpp]])
target_link_libraries(fixture_suite_again PRIVATE IntakeRunner::runner)
add_executable(three_files [[${THREE_FILES}/first.cpp]] [[${THREE_FILES}/second.cpp]] [[${THREE_FILES}/third.cpp]])
target_link_libraries(three_files PRIVATE IntakeRunner::main)
intake_discover_tests(three_files)
")
step("configuring with add_subdirectory" ${CMAKE_COMMAND} -S "${WORK}/subdirectory" -B "${WORK}/subdirectory/build"
     -G "${GENERATOR}" -D "CMAKE_CXX_COMPILER=${ADDED_CXX}" -D CMAKE_BUILD_TYPE=Release)
step("building the runner and three suites with ${ADDED_CXX}" ${CMAKE_COMMAND} --build "${WORK}/subdirectory/build")
# Only the three-file suite's tests: add_subdirectory brings none of ours.
check_three_files(add_subdirectory "${WORK}/subdirectory/build")
execute_process(COMMAND "${WORK}/subdirectory/build/my_suite" --test-threads 1 greets keeps_lines squares
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out MATCHES "test result: ok. 6 passed; 0 failed;")
  message(FATAL_ERROR "the example built with ${ADDED_CXX} does not pass:\n${out}")
endif()

# --- 3. brought in by FetchContent ----------------------------------------------------------
step("configuring the three-file suite (FetchContent)" ${CMAKE_COMMAND} -S "${THREE_FILES}" -B "${WORK}/fetched"
     -G "${GENERATOR}" -D INTAKE_ROUTE=FetchContent -D "INTAKE_SOURCE=${SOURCE}" -D "CMAKE_CXX_COMPILER=${CXX}"
     -D CMAKE_BUILD_TYPE=Release)
step("building the runner and the three-file suite (FetchContent)" ${CMAKE_COMMAND} --build "${WORK}/fetched")
check_three_files(FetchContent "${WORK}/fetched")
message(STATUS "package: installed, added as a subdirectory and fetched, as a consumer sees each")
