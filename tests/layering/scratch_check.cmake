# The layering check run over a scratch copy of the tree with one change that breaks the
# layering; the check must fail and report exactly that change. The unchanged copy must pass
# with the report of the real tree, so that a failure below is the change's doing.
#
#   cmake -D SOURCE=<repository root> -D WORK=<scratch folder> -D CASE=<case> -P scratch_check.cmake
cmake_minimum_required(VERSION 3.25)

# What each case writes into the copy (a file and its text, a line added to the module table,
# or a line of the README changed) and what the check must report for it.
set(table "runner/modules.bzl")
# The graph as the README draws it (equal to the table, or the unchanged case fails), indented
# as the check reports a drawing.
file(READ "${SOURCE}/README.md" readme)
string(FIND "${readme}" "<!-- drawn from runner/modules.bzl" at)
string(SUBSTRING "${readme}" ${at} -1 drawing)
string(REGEX MATCH "\n```text\n[^`]*" drawing "${drawing}")
string(REGEX REPLACE "^\n```text\n" "" drawing "${drawing}")
string(REGEX REPLACE "([^\n]*\n)" "    \\1" drawing "${drawing}")
set(not_drawn "  README.md: the drawing after \"<!-- drawn from runner/modules.bzl\" is not the table's:\n")

if(CASE STREQUAL "unchanged")
elseif(CASE STREQUAL "new_module_folder")
  set(file "runner/extra/extra.cpp")
  set(text "#include \"runner/model/reporter.hpp\"\n")
  set(expected "  runner/extra/: a folder that is not a module of runner/modules.bzl\n")
elseif(CASE STREQUAL "module_without_folder")
  set(table_line "    \"extra\": [\"model\"],")
  # The README's drawing is then not the table's either.
  string(CONCAT expected "  runner/modules.bzl: extra has no folder runner/extra/\n" "${not_drawn}" "${drawing}"
                         "    extra    -> model\n")
elseif(CASE STREQUAL "angle_include")
  set(file "runner/report/layering_probe.cpp")
  set(text "#include <runner/driver/run.hpp>\n")
  set(expected "  runner/report/layering_probe.cpp: report -> driver\n")
elseif(CASE STREQUAL "quoted_include")
  set(file "runner/report/layering_probe.cpp")
  set(text "#  include \"runner/driver/run.hpp\"\n")
  set(expected "  runner/report/layering_probe.cpp: report -> driver\n")
elseif(CASE STREQUAL "public_header_includes_module")
  set(file "runner/include/runner/layering_probe.hpp")
  set(text "#include <runner/model/reporter.hpp>\n")
  set(expected "  runner/include/runner/layering_probe.hpp: public header -> model\n")
elseif(CASE STREQUAL "platform_includes_runner")
  set(file "platform/src/layering_probe.cpp")
  set(text "#include \"runner/test.hpp\"\n")
  set(expected "  platform/src/layering_probe.cpp: platform -> runner\n")
elseif(CASE STREQUAL "readme_drawing_differs")
  set(readme_edit "driver   -> model, cli, history\n" "driver   -> model\n")
  string(CONCAT expected "${not_drawn}" "${drawing}")
else()
  message(FATAL_ERROR "no such case: ${CASE}")
endif()

set(tree "${WORK}/${CASE}")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${tree}/cmake")
file(COPY "${SOURCE}/runner" "${SOURCE}/platform" "${SOURCE}/README.md" DESTINATION "${tree}")
file(COPY "${SOURCE}/cmake/IntakeCheckLayering.cmake" "${SOURCE}/cmake/IntakeRunnerModules.cmake"
     DESTINATION "${tree}/cmake")
if(DEFINED file)
  file(WRITE "${tree}/${file}" "${text}")
endif()
if(DEFINED readme_edit)
  file(READ "${SOURCE}/README.md" readme)
  list(GET readme_edit 0 from)
  list(GET readme_edit 1 to)
  string(REPLACE "${from}" "${to}" changed "${readme}")
  if(changed STREQUAL readme)
    message(FATAL_ERROR "README.md has no line ${from}")
  endif()
  file(WRITE "${tree}/README.md" "${changed}")
endif()
if(DEFINED table_line)
  file(READ "${tree}/${table}" table_text)
  string(REPLACE "\n}\n" "\n${table_line}\n}\n" changed "${table_text}")
  if(changed STREQUAL table_text)
    message(FATAL_ERROR "${table} has no closing line of its table")
  endif()
  file(WRITE "${tree}/${table}" "${changed}")
endif()

# Run from the copy, so that CMake's closing error names the check by a short relative path.
execute_process(COMMAND ${CMAKE_COMMAND} -P "${tree}/cmake/IntakeCheckLayering.cmake" WORKING_DIRECTORY "${tree}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(CASE STREQUAL "unchanged")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${SOURCE}/cmake/IntakeCheckLayering.cmake"
                  RESULT_VARIABLE real_status OUTPUT_VARIABLE real_out ERROR_VARIABLE real_err)
  if(NOT status EQUAL 0 OR NOT real_status EQUAL 0 OR NOT out STREQUAL real_out OR NOT err STREQUAL real_err)
    message(FATAL_ERROR "the unchanged copy (status ${status}) does not pass as the tree (status "
                        "${real_status}) does:\n--- copy\n${out}${err}--- tree\n${real_out}${real_err}")
  endif()
  return()
endif()

# The check's own position in CMake's closing error varies with its length: not compared.
string(REGEX REPLACE "IntakeCheckLayering\\.cmake:[0-9]+ \\(message\\)" "IntakeCheckLayering.cmake:<line> (message)"
       err "${err}")
string(CONCAT expected_err "what breaks the runner's layering (runner/modules.bzl):\n${expected}\n"
                            "CMake Error at cmake/IntakeCheckLayering.cmake:<line> (message):\n"
                            "  the runner's layering does not hold\n\n\n")
if(status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL expected_err)
  message(FATAL_ERROR "the check (status ${status}) did not report exactly the broken layering.\n"
                      "--- expected on standard error\n${expected_err}--- standard error\n${err}"
                      "--- standard output\n${out}")
endif()
message(STATUS "${CASE}: the check failed with exactly the broken layering")
