# Checks intake_discover_tests as CTest sees it (`ctest --show-only=json-v1`, real runs):
#  1. in this build: the names suite registered after its link, and the intake suite's cases;
#  2. in a throw-away project: the fixture suite and the names suite as imported executables,
#     listed before the tests, then run by ctest;
#  3. in throw-away projects: listings that fail, and what the failure says.
#
# cmake -D CTEST=... -D GENERATOR=... -D MODULE=... -D MAIN_BUILD=... -D FIXTURE=...
#       -D NAMES_SUITE=... -D EMULATOR=... [-D EMULATOR_FIXTURE=... -D EMULATOR_START_TEST=...]
#       -D WORK=... -D SOURCE=<the project's source folder>
#       -P discovery_module_check.cmake
cmake_minimum_required(VERSION 3.25)
include("${MODULE}")

set(failures "")
# The expected text may come in several arguments, joined.
function(expect_equal what actual)
  set(expected "")
  foreach(i RANGE 2 ${ARGC})
    if(i LESS ARGC)
      string(APPEND expected "${ARGV${i}}")
    endif()
  endforeach()
  if(NOT actual STREQUAL expected)
    set(failures "${failures}\n--- ${what}: expected\n${expected}\n--- but got\n${actual}\n" PARENT_SCOPE)
  endif()
endfunction()

# Every registered test whose name matches `regex`, as text: name, command (arguments joined
# by " | "), and each property as `NAME: value` (list values joined by " | ").
function(registered_tests out build_dir regex)
  # Selected by ctest too: string(JSON) reads the whole document on every call, and a build
  # registers hundreds of tests.
  execute_process(COMMAND "${CTEST}" --test-dir "${build_dir}" -N --show-only=json-v1 -R "${regex}"
                  OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest -N in ${build_dir} failed (${result}):\n${errors}")
  endif()
  set(text "")
  string(JSON count LENGTH "${json}" tests)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    if(NOT name MATCHES "${regex}")
      continue()
    endif()
    string(APPEND text "${name}\n  command:")
    string(JSON args LENGTH "${json}" tests ${i} command)
    math(EXPR last_arg "${args} - 1")
    set(separator " ")
    foreach(a RANGE ${last_arg})
      string(JSON arg GET "${json}" tests ${i} command ${a})
      string(APPEND text "${separator}${arg}")
      set(separator " | ")
    endforeach()
    string(APPEND text "\n")
    string(JSON properties LENGTH "${json}" tests ${i} properties)
    math(EXPR last_property "${properties} - 1")
    foreach(p RANGE ${last_property})
      string(JSON property GET "${json}" tests ${i} properties ${p} name)
      string(JSON type TYPE "${json}" tests ${i} properties ${p} value)
      if(type STREQUAL "ARRAY")
        string(JSON values LENGTH "${json}" tests ${i} properties ${p} value)
        math(EXPR last_value "${values} - 1")
        set(value "")
        set(separator "")
        foreach(v RANGE ${last_value})
          string(JSON item GET "${json}" tests ${i} properties ${p} value ${v})
          string(APPEND value "${separator}${item}")
          set(separator " | ")
        endforeach()
      else()
        string(JSON value GET "${json}" tests ${i} properties ${p} value)
      endif()
      string(APPEND text "  ${property}: ${value}\n")
    endforeach()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Each test's DEF_SOURCE_LINE: the file and the line where `function` is declared by a test
# macro, found in the file itself. A CTest older than 3.30 does not show the property.
execute_process(COMMAND "${CTEST}" --version OUTPUT_VARIABLE ctest_version)
string(REGEX MATCH "[0-9]+\\.[0-9]+" ctest_version "${ctest_version}")
function(source_line_property out file function)
  set(${out} "" PARENT_SCOPE)
  if(ctest_version VERSION_LESS 3.30)
    return()
  endif()
  file(READ "${file}" content)
  string(REGEX MATCH "\nINTAKE_(TEST|TEST_RESULT|BENCH)\\(${function}[,)]" declaration "${content}")
  if(declaration STREQUAL "")
    message(FATAL_ERROR "no test macro declares ${function} in ${file}")
  endif()
  string(FIND "${content}" "${declaration}" at)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX REPLACE "[^\n]" "" newlines "${before}")
  string(LENGTH "${newlines}" line)
  math(EXPR line "${line} + 1")
  set(${out} "  DEF_SOURCE_LINE: ${file}:${line}\n" PARENT_SCOPE)
endfunction()

# The command prefix that starts a built executable on this host.
set(run_prefix "")
foreach(part IN LISTS EMULATOR)
  string(APPEND run_prefix "${part} | ")
endforeach()

# Under an emulator, the build's tests wait for its start (cmake/IntakeTestEmulator.cmake),
# which CTest shows as a dependency on the test that starts it as well.
set(depends_line "")
set(fixture_line "")
if(EMULATOR_FIXTURE)
  set(depends_line "  DEPENDS: ${EMULATOR_START_TEST}\n")
  set(fixture_line "  FIXTURES_REQUIRED: ${EMULATOR_FIXTURE}\n")
endif()

string(ASCII 1 control_a)
string(ASCII 9 tab)

# What every registered test must print to pass or fail: a summary of success, in any format;
# a failed summary, or a run of nothing.
set(fail_property [==[  FAIL_REGULAR_EXPRESSION: running 0 tests | test result: FAILED\. | { "type": "suite", "event": "failed",  | "test_count": 0 } | failures="[1-9] | tests="0"
]==])
set(pass_property [==[  PASS_REGULAR_EXPRESSION: test result: ok\.  | { "type": "suite", "event": "ok",  | failures="0" tests="[0-9]+" skipped="[0-9]+" >.*</testsuites>
]==])

# --- 1. This build: registered after the link ------------------------------------------------

set(names_workdir "${MAIN_BUILD}/tests/consumers/work dir")
set(expected "")
set(names_source "${SOURCE}/tests/consumers/discovery_names_suite.cpp")
# Appends the registration of the names suite's test `name`, declared as `function`, to `expected`.
function(names_suite_test name function)
  if(name MATCHES "^-")
    set(exact "--exact | --")
  else()
    set(exact "--exact")
  endif()
  set(text "discovered/${name} (names)\n  command: ${run_prefix}${NAMES_SUITE} | ${exact} | ${name}\n")
  # A disabled test needs no fixture set up, so CTest shows no dependency for it.
  if(name MATCHES "^ignored")
    string(APPEND text "  DISABLED: ON\n")
  else()
    string(APPEND text "${depends_line}")
  endif()
  string(APPEND text
    "  ENVIRONMENT: INTAKE_DISCOVERY_MARK=one;two three\n"
    "${fail_property}"
    "${fixture_line}"
    "  LABELS: discovery | label;with semicolon\n"
    "${pass_property}"
    "  TIMEOUT: 120.0\n"
    "  WORKING_DIRECTORY: ${names_workdir}\n")
  source_line_property(source_line "${names_source}" ${function})
  set(expected "${expected}${text}${source_line}" PARENT_SCOPE)
endfunction()
names_suite_test("-starts with a dash" dash)
names_suite_test("back\\slash\\" backslash)
names_suite_test("brackets ]=] ]] [[ [=[ ]==]" brackets)
names_suite_test("dollar \${HOME} \$ENV{PATH} @ONLY@" dollar)
names_suite_test("hash # and semicolon;here" hash)
names_suite_test("ignored;with reason" ignored)
names_suite_test("plain_name" plain_name)
names_suite_test("quotes \"double\" 'single'" quotes)
names_suite_test("spaces  two and${tab}one tab" spaces)
names_suite_test("unicode_ü_名前" unicode)
registered_tests(actual "${MAIN_BUILD}" "^discovered/")
expect_equal("names suite registered in this build" "${actual}" "${expected}")

get_filename_component(intake_exe "${NAMES_SUITE}" DIRECTORY)
get_filename_component(suffix "${NAMES_SUITE}" LAST_EXT)
if(NOT suffix STREQUAL ".exe")
  set(suffix "")
endif()
set(expected "")
foreach(name IN ITEMS message_file_body_accepted positional_mangled_body_rejected stdin_body_accepted)
  # Its positions are relative to suite/, where it is registered.
  source_line_property(source_line "${SOURCE}/suite/tests/new_alarm_intake.cpp" ${name})
  string(APPEND expected
    "${name}\n"
    "  command: ${run_prefix}${intake_exe}/new_alarm_intake${suffix} | --exact | ${name}\n"
    "${depends_line}"
    "${fail_property}"
    "${fixture_line}"
    "${pass_property}"
    "  WORKING_DIRECTORY: ${MAIN_BUILD}/suite\n"
    "${source_line}")
endforeach()
registered_tests(actual "${MAIN_BUILD}" "_(accepted|rejected)$")
expect_equal("intake suite registered in this build" "${actual}" "${expected}")

# --- 2. A project of its own: imported executables, listed before the tests ------------------

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A project that registers `suite` (an imported executable at `path`) with `arguments`.
function(write_project dir)
  string(CONCAT text "cmake_minimum_required(VERSION 3.25)\nproject(discovery_check LANGUAGES NONE)\n"
                     "enable_testing()\n")
  _intake_discover_quote(q_module "${MODULE}")
  string(APPEND text "include(${q_module})\n")
  foreach(i RANGE 1 ${ARGC})
    if(i LESS ARGC)
      string(APPEND text "${ARGV${i}}")
    endif()
  endforeach()
  file(WRITE "${dir}/CMakeLists.txt" "${text}")
endfunction()

function(imported name path)
  _intake_discover_quote(q_path "${path}")
  string(CONCAT text "add_executable(${name} IMPORTED)\n"
                     "set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${q_path})\n")
  if(EMULATOR)
    _intake_discover_quote(q_emulator "${EMULATOR}")
    string(APPEND text "set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${q_emulator})\n")
  endif()
  set(${name}_import "${text}" PARENT_SCOPE)
endfunction()

function(configure dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${dir}" -B "${dir}/build" -G "${GENERATOR}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${dir} failed (${result}):\n${output}")
  endif()
endfunction()

imported(fixture "${FIXTURE}")
imported(names "${NAMES_SUITE}")
set(project "${WORK}/pre_test")
file(MAKE_DIRECTORY "${project}/work dir")
file(TOUCH "${project}/work dir/discovery-workdir.marker")
write_project("${project}"
  "${fixture_import}"
  "intake_discover_tests(fixture TEST_PREFIX [[fixture: ]] ENVIRONMENT FIXTURE_SLOW_MS=10\n"
  "                      SOURCE_DIR [[${SOURCE}]] PROPERTIES LABELS fixture)\n"
  "${names_import}"
  # The names suite once more, listing one test and skipping it when it runs: zero tests run,
  # which must fail rather than pass.
  "intake_discover_tests(names TEST_PREFIX [[skipped: ]] DISCOVERY_ARGS plain_name --exact\n"
  "                      EXTRA_ARGS --skip plain_name WORKING_DIRECTORY [[${project}/work dir]]\n"
  "                      ENVIRONMENT \"INTAKE_DISCOVERY_MARK=one;two three\")\n"
  # And once a test that ends the process with _exit(0): status 0 without a summary fails.
  "intake_discover_tests(names TEST_PREFIX [[exits: ]] DISCOVERY_ARGS plain_name --exact\n"
  "                      ENVIRONMENT INTAKE_DISCOVERY_EXIT=1)\n")
configure("${project}")

set(fixture_names
  aborts_on_request bench_sum "escape \"quote\" & <tag> \\ ${control_a} end" exception_int exception_std
  expected_failure_fails expected_failure_passes failing_quiet failing_with_output ignored_plain
  ignored_with_reason passing_quiet passing_with_output returns_error slow threads_keep_writing
  "unicode_名前_ü")
set(expected "")
foreach(name IN LISTS fixture_names)
  if(name MATCHES "^escape")
    set(function escapes)
  elseif(name MATCHES "^unicode")
    set(function unicode)
  else()
    set(function ${name})
  endif()
  source_line_property(source_line "${SOURCE}/tests/fixtures/fixture_suite.cpp" ${function})
  string(APPEND expected "fixture: ${name}\n  command: ${run_prefix}${FIXTURE} | --exact | ${name}\n")
  if(name MATCHES "^ignored")
    string(APPEND expected "  DISABLED: ON\n")
  endif()
  string(APPEND expected
    "  ENVIRONMENT: FIXTURE_SLOW_MS=10\n"
    "${fail_property}"
    "  LABELS: fixture\n"
    "${pass_property}"
    "  WORKING_DIRECTORY: ${project}/build\n"
    "${source_line}")
endforeach()
source_line_property(plain_name_line "${names_source}" plain_name)
string(APPEND expected
  "skipped: plain_name\n"
  "  command: ${run_prefix}${NAMES_SUITE} | --skip | plain_name | --exact | plain_name\n"
  "  ENVIRONMENT: INTAKE_DISCOVERY_MARK=one;two three\n"
  "${fail_property}"
  "${pass_property}"
  "  WORKING_DIRECTORY: ${project}/work dir\n"
  "${plain_name_line}"
  "exits: plain_name\n"
  "  command: ${run_prefix}${NAMES_SUITE} | --exact | plain_name\n"
  "  ENVIRONMENT: INTAKE_DISCOVERY_EXIT=1\n"
  "${fail_property}"
  "${pass_property}"
  "  WORKING_DIRECTORY: ${project}/build\n"
  "${plain_name_line}")
registered_tests(actual "${project}/build" ".")
expect_equal("fixture suite registered before the tests" "${actual}" "${expected}")

# Run them all: the failing fixture tests fail, the skipped one fails for running nothing, the
# one that exits with status 0 before the summary fails, the ignored ones do not run,
# everything else passes.
execute_process(COMMAND "${CTEST}" --test-dir "${project}/build" -j2 --output-junit junit.xml
                OUTPUT_VARIABLE run_output ERROR_VARIABLE run_output RESULT_VARIABLE result)
file(STRINGS "${project}/build/Testing/Temporary/LastTestsFailed.log" failed_lines ENCODING UTF-8)
set(failed "")
foreach(line IN LISTS failed_lines)
  string(REGEX REPLACE "^[0-9]+:" "" line "${line}")
  string(APPEND failed "${line}\n")
endforeach()
expect_equal("tests that failed under ctest" "${failed}"
  "fixture: exception_int\nfixture: exception_std\nfixture: expected_failure_passes\n"
  "fixture: failing_quiet\nfixture: failing_with_output\nfixture: returns_error\n"
  "skipped: plain_name\nexits: plain_name\n")
if(NOT run_output MATCHES "tests passed, 8 tests failed out of 17\n")
  expect_equal("ctest summary" "${run_output}" "(a run with 8 of 17 tests failed)")
endif()
if(NOT EXISTS "${project}/build/junit.xml")
  expect_equal("ctest --output-junit" "(no file)" "${project}/build/junit.xml")
endif()

# --- 3. Listings that fail say what the executable printed -----------------------------------

# `ctest -N` in a project whose listing fails: the error report, its first paragraph unwrapped.
function(failed_listing out name)
  set(dir "${WORK}/${name}")
  write_project("${dir}" "${fixture_import}" "intake_discover_tests(fixture ${ARGN})\n")
  configure("${dir}")
  execute_process(COMMAND "${CTEST}" --test-dir "${dir}/build" -N
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  string(FIND "${output}" "intake_discover_tests:" at)
  string(FIND "${output}" "\nCall Stack" end)
  if(at LESS 0 OR end LESS at OR result EQUAL 0)
    set(${out} "(no failure report; ctest said, with status ${result}:)\n${output}" PARENT_SCOPE)
    return()
  endif()
  math(EXPR length "${end} - ${at}")
  string(SUBSTRING "${output}" ${at} ${length} report)
  string(FIND "${report}" "\n\n" paragraph_end)
  string(SUBSTRING "${report}" 0 ${paragraph_end} first)
  string(SUBSTRING "${report}" ${paragraph_end} -1 rest)
  string(REPLACE "\n  " " " first "${first}")
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

set(listing "${FIXTURE} --list --format json -Z unstable-options")
set(emulator_words "")
foreach(part IN LISTS EMULATOR)
  string(APPEND emulator_words " ${part}")
endforeach()

failed_listing(actual bad_option DISCOVERY_ARGS --bogus)
expect_equal("a listing that exits with an error" "${actual}"
  "intake_discover_tests: could not list the tests of fixture: it exited with code 101.\n"
  "\n"
  "    Command:${emulator_words} ${listing} --bogus\n"
  "    Working directory: ${WORK}/bad_option/build\n"
  "    Exit code: 101\n"
  "    Standard output:\n"
  "      (nothing)\n"
  "    Standard error:\n"
  "      error: Unrecognized option: 'bogus'\n")

# The help instead of a listing: the whole of standard output is shown, indented.
execute_process(COMMAND ${EMULATOR} "${FIXTURE}" --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" "\n      " help "${help}")
failed_listing(actual not_a_listing DISCOVERY_ARGS --help)
expect_equal("a listing that is not JSON" "${actual}"
  "intake_discover_tests: could not list the tests of fixture: line 1 of its output is not a "
  "listing event.\n"
  "\n"
  "    Command:${emulator_words} ${listing} --help\n"
  "    Working directory: ${WORK}/not_a_listing/build\n"
  "    Exit code: 0\n"
  "    Standard output:\n"
  "      ${help}\n"
  "    Standard error:\n"
  "      (nothing)\n")

if(failures)
  # NOTICE prints the texts as they are; FATAL_ERROR would re-wrap them.
  message(NOTICE "${failures}")
  message(FATAL_ERROR "discovery module: checks failed (above)")
endif()
message(STATUS "discovery module: all checks passed")
