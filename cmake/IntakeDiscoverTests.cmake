# Registers every test of a runner executable with CTest, one CTest test per test, the way
# gtest_discover_tests does for GoogleTest executables.
#
#   include(IntakeDiscoverTests)
#   intake_discover_tests(<target>
#     [EXTRA_ARGS arg...]              arguments for every test run, before `--exact NAME`
#     [DISCOVERY_ARGS arg...]          arguments for the listing (filters, --skip, --ignored...)
#     [WORKING_DIRECTORY dir]          of the listing and the tests; default the current binary dir
#     [SOURCE_DIR dir]                 where relative source paths of the listing are; default the
#                                      current source dir
#     [TEST_PREFIX prefix] [TEST_SUFFIX suffix]   around each CTest name
#     [TEST_LIST var]                  set at test time to the CTest names; default <target>_TESTS
#     [PROPERTIES name value ...]      test properties, as for set_tests_properties
#     [LABELS label...]
#     [ENVIRONMENT NAME=value...]      for the listing and for every test
#     [DISCOVERY_MODE POST_BUILD|PRE_TEST]
#     [DISCOVERY_TIMEOUT seconds])     default 60, or 300 with an emulator
#
# Discovery runs `<target> --list --format json -Z unstable-options`, with INTAKE_UNSTABLE_OPTIONS
# set for that one process, and reads its JSON event lines. Each listed test (benchmarks too: a
# plain run runs them once) becomes the CTest test `<prefix><name><suffix>` that runs
# `<target> <EXTRA_ARGS> --exact <name>`; ignored tests are registered with DISABLED TRUE. Every
# value is written into the generated file as a bracket argument, so names with spaces, quotes,
# semicolons, brackets or `${` survive as they are.
#
# Each test's DEF_SOURCE_LINE is `file:line` of its declaration, from the listing's source_path
# and start_line, so that an editor's test explorer (through `ctest --show-only=json-v1`) opens
# the test. A relative source path (a suite built with its positions relative to a root folder)
# is taken from SOURCE_DIR; a Windows executable's backslashes become slashes.
#
# POST_BUILD (the default for targets the project builds) lists the tests right after each link;
# PRE_TEST (the default for imported executables) lists them when ctest starts, and only again
# once the executable or the call's arguments have changed. The target's CROSSCOMPILING_EMULATOR,
# else CMAKE_CROSSCOMPILING_EMULATOR when cross-compiling, starts the listing and every test.
#
# A test passes when its run writes the closing summary of a successful run (pretty, terse,
# json or junit, whichever EXTRA_ARGS choose); the exit status alone is not trusted, since a
# test that ends the process with _exit(0) leaves status 0 and no summary. A test whose run
# selects nothing (its name no longer exists in the executable) fails: its output reads
# "running 0 tests", which the registration marks as a failure.
#
# The same file is the discovery script: `cmake -P` runs it after a build, and ctest includes
# it for PRE_TEST.

# Also read by ctest and by `cmake -P`, whose policies would otherwise be those of old CMake.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# One value as a CMake argument that reads back exactly: unquoted when plainly safe, a bracket
# argument otherwise, a quoted argument when a bracket argument would drop a leading newline.
function(_intake_discover_quote out value)
  if(value MATCHES "^[A-Za-z0-9_./:+-]+$")
    set(${out} "${value}" PARENT_SCOPE)
    return()
  endif()
  if(value MATCHES "^[\r\n]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
    return()
  endif()
  # The first closing bracket of the chosen level must be the one we append.
  string(LENGTH "${value}" length)
  set(equals "")
  string(FIND "${value}]]" "]]" at)
  while(NOT at EQUAL length)
    string(APPEND equals "=")
    string(FIND "${value}]${equals}]" "]${equals}]" at)
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

# The values of a list written by _intake_discover_write_values, joined into one CTest list
# value with each value's own semicolons kept.
function(_intake_discover_join_values out prefix)
  set(joined "")
  if(${prefix}_count GREATER 0)
    math(EXPR last "${${prefix}_count} - 1")
    foreach(i RANGE ${last})
      string(REPLACE ";" "\\;" value "${${prefix}_${i}}")
      if(i GREATER 0)
        string(APPEND joined ";")
      endif()
      string(APPEND joined "${value}")
    endforeach()
  endif()
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Appends to `out` the lines `set(<prefix>_<i> value)` and `set(<prefix>_count n)` for the
# values of the list variable `list_var`, whose values may hold (escaped) semicolons: no plain
# CMake list could carry them through a file.
function(_intake_discover_write_values out prefix list_var)
  set(text "")
  set(count 0)
  foreach(value IN LISTS ${list_var})
    _intake_discover_quote(quoted "${value}")
    string(APPEND text "set(${prefix}_${count} ${quoted})\n")
    math(EXPR count "${count} + 1")
  endforeach()
  string(APPEND text "set(${prefix}_count ${count})\n")
  set(${out} "${${out}}${text}" PARENT_SCOPE)
endfunction()

# The command line of a list written by _intake_discover_write_values, quoted argument by argument.
function(_intake_discover_quoted_values out prefix)
  set(text "")
  if(${prefix}_count GREATER 0)
    math(EXPR last "${${prefix}_count} - 1")
    foreach(i RANGE ${last})
      _intake_discover_quote(quoted "${${prefix}_${i}}")
      string(APPEND text " ${quoted}")
    endforeach()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_intake_discover_indent out text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(text STREQUAL "")
    set(${out} "    (nothing)" PARENT_SCOPE)
  else()
    string(REPLACE "\n" "\n    " text "${text}")
    set(${out} "    ${text}" PARENT_SCOPE)
  endif()
endfunction()

function(intake_discover_tests target)
  # This file, wherever the caller stands: a variable set when the file was included would be
  # seen only below the directory that included it, not by a project that added ours.
  set(_INTAKE_DISCOVER_SCRIPT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  cmake_parse_arguments(PARSE_ARGV 1 arg
    ""
    "WORKING_DIRECTORY;SOURCE_DIR;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_MODE;DISCOVERY_TIMEOUT"
    "EXTRA_ARGS;DISCOVERY_ARGS;PROPERTIES;LABELS;ENVIRONMENT")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "intake_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "intake_discover_tests: ${target} is not a target")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "intake_discover_tests: ${target} is not an executable")
  endif()
  get_target_property(imported ${target} IMPORTED)

  if(NOT DEFINED arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT DEFINED arg_SOURCE_DIR)
    set(arg_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(arg_SOURCE_DIR "${arg_SOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST "${target}_TESTS")
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator AND CMAKE_CROSSCOMPILING)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  # An emulator may first have to boot (wine makes its prefix on first use), so it gets longer.
  if(NOT arg_DISCOVERY_TIMEOUT)
    if(emulator)
      set(arg_DISCOVERY_TIMEOUT 300)
    else()
      set(arg_DISCOVERY_TIMEOUT 60)
    endif()
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT MATCHES "^[0-9]+(\\.[0-9]+)?$")
    message(FATAL_ERROR "intake_discover_tests: DISCOVERY_TIMEOUT must be a number of seconds, "
                        "not '${arg_DISCOVERY_TIMEOUT}'")
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(imported)
      set(arg_DISCOVERY_MODE PRE_TEST)
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "intake_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, "
                        "not '${arg_DISCOVERY_MODE}'")
  endif()
  if(imported AND arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    message(FATAL_ERROR "intake_discover_tests: ${target} is imported, so it is never built here; "
                        "use DISCOVERY_MODE PRE_TEST")
  endif()
  list(LENGTH arg_PROPERTIES property_count)
  math(EXPR odd "${property_count} % 2")
  if(odd)
    message(FATAL_ERROR "intake_discover_tests: PROPERTIES takes pairs of name and value")
  endif()


  # Several calls for one target get files of their own.
  get_property(counter TARGET ${target} PROPERTY INTAKE_DISCOVER_COUNTER)
  if(NOT counter)
    set(counter 0)
  endif()
  math(EXPR counter "${counter} + 1")
  set_property(TARGET ${target} PROPERTY INTAKE_DISCOVER_COUNTER ${counter})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/intake_discover/${target}_${counter}")

  # Everything the discovery needs besides the executable's path, as a script it includes.
  set(params "")
  foreach(name target arg_WORKING_DIRECTORY arg_SOURCE_DIR arg_TEST_PREFIX arg_TEST_SUFFIX arg_TEST_LIST
               arg_DISCOVERY_TIMEOUT CMAKE_COMMAND)
    _intake_discover_quote(quoted "${${name}}")
    string(APPEND params "set(_${name} ${quoted})\n")
  endforeach()
  _intake_discover_write_values(params _emulator emulator)
  _intake_discover_write_values(params _extra_args arg_EXTRA_ARGS)
  _intake_discover_write_values(params _discovery_args arg_DISCOVERY_ARGS)
  _intake_discover_write_values(params _properties arg_PROPERTIES)
  _intake_discover_write_values(params _labels arg_LABELS)
  _intake_discover_write_values(params _environment arg_ENVIRONMENT)
  set(params_file "${base}_params.cmake")
  # Rewritten only when it changes: PRE_TEST lists again when it is newer than the list.
  set(old_params "")
  if(EXISTS "${params_file}")
    file(READ "${params_file}" old_params)
  endif()
  if(NOT old_params STREQUAL params)
    file(WRITE "${params_file}" "${params}")
  endif()

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(tests_file "${base}_tests-$<CONFIG>.cmake")
    set(tests_file_at_test_time "${base}_tests-\${CTEST_CONFIGURATION_TYPE}.cmake")
  else()
    set(tests_file "${base}_tests.cmake")
    set(tests_file_at_test_time "${tests_file}")
  endif()
  set(include_file "${base}_include.cmake")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    # The hash on the command line makes a changed call, or a changed module, re-run the step
    # (and the link).
    file(MD5 "${_INTAKE_DISCOVER_SCRIPT}" script_hash)
    string(MD5 params_hash "${params}${script_hash}")
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${tests_file}"
      COMMAND "${CMAKE_COMMAND}"
              -D "INTAKE_DISCOVER_EXECUTABLE=$<TARGET_FILE:${target}>"
              -D "INTAKE_DISCOVER_PARAMS=${params_file}"
              -D "INTAKE_DISCOVER_TESTS_FILE=${tests_file}"
              -D "INTAKE_DISCOVER_PARAMS_HASH=${params_hash}"
              -P "${_INTAKE_DISCOVER_SCRIPT}"
      COMMENT "Listing the tests of ${target} for CTest"
      VERBATIM)
    file(WRITE "${include_file}"
      "if(EXISTS \"${tests_file_at_test_time}\")\n"
      "  include(\"${tests_file_at_test_time}\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
  else()
    _intake_discover_quote(q_exe "$<TARGET_FILE:${target}>")
    _intake_discover_quote(q_params "${params_file}")
    _intake_discover_quote(q_tests "${tests_file}")
    _intake_discover_quote(q_script "${_INTAKE_DISCOVER_SCRIPT}")
    string(CONCAT content
      "if(EXISTS ${q_exe})\n"
      "  if(NOT EXISTS ${q_tests} OR NOT ${q_tests} IS_NEWER_THAN ${q_exe}\n"
      "     OR NOT ${q_tests} IS_NEWER_THAN ${q_params})\n"
      "    include(${q_script})\n"
      "    _intake_discover_tests_run(${q_exe} ${q_params} ${q_tests})\n"
      "  endif()\n"
      "  include(${q_tests})\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
    if(multi_config)
      foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
        file(GENERATE OUTPUT "${base}_include-${config}.cmake" CONTENT "${content}"
             CONDITION $<CONFIG:${config}>)
      endforeach()
      file(WRITE "${include_file}" "include(\"${base}_include-\${CTEST_CONFIGURATION_TYPE}.cmake\")\n")
    else()
      file(GENERATE OUTPUT "${base}_include_pre_test.cmake" CONTENT "${content}")
      file(WRITE "${include_file}" "include(\"${base}_include_pre_test.cmake\")\n")
    endif()
  endif()

  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Lists the tests of `executable` and writes the CTest file `tests_file`, by the settings that
# intake_discover_tests wrote into `params_file`. Any failure stops with what the executable
# printed; the old file is removed first, so no stale list outlives a failed listing.
function(_intake_discover_tests_run executable params_file tests_file)
  include("${params_file}")
  file(REMOVE "${tests_file}")

  if(NOT EXISTS "${executable}")
    message(FATAL_ERROR "intake_discover_tests: the executable of ${_target} does not exist: ${executable}")
  endif()

  _intake_discover_quoted_values(q_emulator _emulator)
  _intake_discover_quoted_values(q_discovery_args _discovery_args)
  _intake_discover_quoted_values(q_environment _environment)
  _intake_discover_quote(q_cmake "${_CMAKE_COMMAND}")
  _intake_discover_quote(q_exe "${executable}")
  _intake_discover_quote(q_dir "${_arg_WORKING_DIRECTORY}")
  set(listing "${q_exe} --list --format json -Z unstable-options${q_discovery_args}")
  # The override that allows -Z unstable-options is set for the listing process only, never
  # for the tests (and never in ctest's own environment, where PRE_TEST runs this).
  cmake_language(EVAL CODE
    "execute_process(COMMAND ${q_cmake} -E env INTAKE_UNSTABLE_OPTIONS=1${q_environment} --"
    "${q_emulator} ${listing}"
    " WORKING_DIRECTORY ${q_dir} TIMEOUT ${_arg_DISCOVERY_TIMEOUT}"
    " OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)")

  set(problem "")
  if(NOT result STREQUAL "0")
    if(result MATCHES "^[0-9]+$")
      set(problem "it exited with code ${result}")
    else()
      set(problem "it did not finish: ${result}")
    endif()
  endif()

  # Lines are cut without CMake lists (names may hold ; [ ] \, which lists would split or eat):
  # those four bytes stand in for control bytes that a valid event line never holds raw, as the
  # report escapes them.
  string(ASCII 1 backslash_mark)
  string(ASCII 2 semicolon_mark)
  string(ASCII 3 open_mark)
  string(ASCII 4 close_mark)
  set(text "${output}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\\" "${backslash_mark}" text "${text}")
  string(REPLACE ";" "${semicolon_mark}" text "${text}")
  string(REPLACE "[" "${open_mark}" text "${text}")
  string(REPLACE "]" "${close_mark}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")

  # What every test gets besides its name, formatted once.
  _intake_discover_quoted_values(q_extra_args _extra_args)
  set(common_properties "")
  if(_labels_count GREATER 0)
    _intake_discover_join_values(labels _labels)
    _intake_discover_quote(q_labels "${labels}")
    string(APPEND common_properties " LABELS ${q_labels}")
  endif()
  if(_environment_count GREATER 0)
    _intake_discover_join_values(environment _environment)
    _intake_discover_quote(q_environment_value "${environment}")
    string(APPEND common_properties " ENVIRONMENT ${q_environment_value}")
  endif()
  if(_properties_count GREATER 0)
    _intake_discover_quoted_values(q_properties _properties)
    string(APPEND common_properties "${q_properties}")
  endif()

  # A test passes only when the run reached its closing summary and that summary says ok, in
  # whichever format the extra arguments chose: a process that ended under the runner (a test's
  # _exit(0), say) exits with status 0 but never writes one. PASS_REGULAR_EXPRESSION replaces
  # CTest's exit-status check, so every failing end that does write a summary must match
  # FAIL_REGULAR_EXPRESSION: a failed summary, or a run that selected nothing. A crash still
  # fails by its signal.
  set(pass_expressions [===[[==[test result: ok\. ;{ "type": "suite", "event": "ok", ;failures="0" tests="[0-9]+" skipped="[0-9]+" >.*</testsuites>]==]]===])
  set(fail_expressions [===[[==[running 0 tests;test result: FAILED\.;{ "type": "suite", "event": "failed", ;"test_count": 0 };failures="[1-9];tests="0"]==]]===])

  # A Windows executable names its sources with backslashes, which CMake paths never hold.
  string(TOLOWER "${executable}" lower_executable)
  set(windows_paths FALSE)
  if(lower_executable MATCHES "\\.exe$")
    set(windows_paths TRUE)
  endif()

  set(body "")
  set(names "")
  set(line_number 0)
  set(discovered 0)
  set(completed FALSE)
  if(NOT problem)
    foreach(line IN LISTS text)
      math(EXPR line_number "${line_number} + 1")
      if(line STREQUAL "")
        continue()
      endif()
      string(REPLACE "${backslash_mark}" "\\" line "${line}")
      string(REPLACE "${semicolon_mark}" ";" line "${line}")
      string(REPLACE "${open_mark}" "[" line "${line}")
      string(REPLACE "${close_mark}" "]" line "${line}")
      string(JSON event ERROR_VARIABLE error GET "${line}" event)
      if(NOT error)
        string(JSON kind ERROR_VARIABLE error GET "${line}" type)
      endif()
      if(error)
        set(problem "line ${line_number} of its output is not a listing event")
        break()
      endif()
      if(completed)
        set(problem "line ${line_number} of its output follows the end of the listing")
        break()
      endif()
      if(event STREQUAL "completed")
        string(JSON total ERROR_VARIABLE error GET "${line}" total)
        if(error OR NOT total EQUAL discovered)
          set(problem "its listing ends with a total of ${total}, after ${discovered} tests")
          break()
        endif()
        set(completed TRUE)
        continue()
      endif()
      if(NOT event STREQUAL "discovered")
        continue()
      endif()
      string(JSON name ERROR_VARIABLE error GET "${line}" name)
      if(NOT error)
        string(JSON ignored_flag ERROR_VARIABLE error GET "${line}" ignore)
      endif()
      if(error)
        set(problem "line ${line_number} of its output is a test without a name or ignore flag")
        break()
      endif()
      math(EXPR discovered "${discovered} + 1")

      set(test_name "${_arg_TEST_PREFIX}${name}${_arg_TEST_SUFFIX}")
      _intake_discover_quote(q_test_name "${test_name}")
      # A name that begins with a dash would read as an option.
      if(name MATCHES "^-")
        set(separator " --")
      else()
        set(separator "")
      endif()
      _intake_discover_quote(q_name "${name}")
      if(ignored_flag)
        set(disabled " DISABLED TRUE")
      else()
        set(disabled "")
      endif()
      # Where it is declared, when the listing knows: a test made at run time may have no position.
      set(source_line "")
      string(JSON source_path ERROR_VARIABLE error GET "${line}" source_path)
      if(NOT error)
        string(JSON start_line ERROR_VARIABLE error GET "${line}" start_line)
      endif()
      if(NOT error AND NOT source_path STREQUAL "" AND start_line MATCHES "^[1-9][0-9]*$")
        if(windows_paths)
          string(REPLACE "\\" "/" source_path "${source_path}")
        endif()
        if(NOT source_path MATCHES "^(/|[A-Za-z]:/)")
          set(source_path "${_arg_SOURCE_DIR}/${source_path}")
        endif()
        _intake_discover_quote(q_source_line "${source_path}:${start_line}")
        set(source_line " DEF_SOURCE_LINE ${q_source_line}")
      endif()
      # The caller's properties come last, so they win over ours.
      string(APPEND body
        "add_test(${q_test_name}${q_emulator} ${q_exe}${q_extra_args} --exact${separator} ${q_name})\n"
        "set_tests_properties(${q_test_name} PROPERTIES WORKING_DIRECTORY ${q_dir}"
        " PASS_REGULAR_EXPRESSION ${pass_expressions} FAIL_REGULAR_EXPRESSION ${fail_expressions}"
        "${disabled}${source_line}${common_properties})\n")
      string(REPLACE ";" "\\;" listed "${test_name}")
      if(names STREQUAL "")
        set(names "${listed}")
      else()
        string(APPEND names ";${listed}")
      endif()
    endforeach()
  endif()
  if(NOT problem AND NOT completed)
    set(problem "its output ends before the listing does")
  endif()

  if(problem)
    _intake_discover_indent(shown_output "${output}")
    _intake_discover_indent(shown_errors "${errors}")
    message(FATAL_ERROR
      "intake_discover_tests: could not list the tests of ${_target}: ${problem}.\n"
      "  Command:${q_emulator} ${listing}\n"
      "  Working directory: ${_arg_WORKING_DIRECTORY}\n"
      "  Exit code: ${result}\n"
      "  Standard output:\n${shown_output}\n"
      "  Standard error:\n${shown_errors}\n")
  endif()

  _intake_discover_quote(q_list_name "${_arg_TEST_LIST}")
  _intake_discover_quote(q_names "${names}")
  file(WRITE "${tests_file}.new"
    "# Written by intake_discover_tests from the listing of ${executable}\n"
    "${body}"
    "set(${q_list_name} ${q_names})\n")
  file(RENAME "${tests_file}.new" "${tests_file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED INTAKE_DISCOVER_PARAMS)
  _intake_discover_tests_run("${INTAKE_DISCOVER_EXECUTABLE}" "${INTAKE_DISCOVER_PARAMS}"
                             "${INTAKE_DISCOVER_TESTS_FILE}")
endif()

cmake_policy(POP)
