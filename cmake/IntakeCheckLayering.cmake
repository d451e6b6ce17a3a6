# Checks the runner's layering against its one record, runner/modules.bzl:
#
#   cmake -P cmake/IntakeCheckLayering.cmake
#
# - every folder of runner/ but include/ and main/ is a module of the table, and every module a
#   folder; main/ (the main library a suite may link) includes only the public headers;
# - a module's files include (as "runner/x/..." or <runner/x/...>) only the public headers, its
#   own headers and those of the modules the table lets it use;
# - the public headers include no module's headers, and platform/ includes nothing of runner/.
# Anything else is reported and the script fails. The table lists each module after those it
# uses, so the allowed edges, and with them the includes, form no cycle.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/IntakeRunnerModules.cmake)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
intake_read_runner_modules("${root}/runner/modules.bzl")

# Both spellings of an include, with any spacing the preprocessor takes.
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]runner/")
set(source_pattern "\\.(h|hh|hpp|hxx|inc|ipp|c|cc|cpp|cxx)$")

# The sources below a folder, sorted, so the report reads the same on every machine.
function(sources_below dir out)
  file(GLOB_RECURSE files "${dir}/*")
  list(FILTER files INCLUDE REGEX "${source_pattern}")
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The folders of runner/include/runner are public headers too, whatever their name.
file(GLOB public_folders LIST_DIRECTORIES true RELATIVE "${root}/runner/include/runner"
     "${root}/runner/include/runner/*")
list(FILTER public_folders EXCLUDE REGEX "\\.")

set(violations "")
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${root}/runner" "${root}/runner/*")
list(SORT folders)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${root}/runner/${folder}" AND NOT folder STREQUAL "include" AND NOT folder STREQUAL "main"
     AND NOT folder IN_LIST INTAKE_RUNNER_MODULES)
    string(APPEND violations "  runner/${folder}/: a folder that is not a module of runner/modules.bzl\n")
  endif()
endforeach()
foreach(module IN LISTS INTAKE_RUNNER_MODULES)
  if(NOT IS_DIRECTORY "${root}/runner/${module}")
    string(APPEND violations "  runner/modules.bzl: ${module} has no folder runner/${module}/\n")
  endif()
endforeach()

# Every file's includes of runner/<first>/...: each <first> must be in `allowed` or public.
function(check_includes files who allowed)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "${include_pattern}")
    file(RELATIVE_PATH shown "${root}" "${file}")
    foreach(line IN LISTS includes)
      # runner/<name>.hpp is a public header; runner/<first>/... is a module's, or public.
      if(line MATCHES "[<\"]runner/([^/\">]+)/")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target IN_LIST allowed AND NOT target IN_LIST public_folders)
          string(APPEND violations "  ${shown}: ${who} -> ${target}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

foreach(module IN LISTS INTAKE_RUNNER_MODULES)
  sources_below("${root}/runner/${module}" files)
  check_includes("${files}" "${module}" "${module};${INTAKE_RUNNER_USES_${module}}")
endforeach()
sources_below("${root}/runner/include" files)
check_includes("${files}" "public header" "")
# The main library is a suite's main: what any suite may include, no more.
sources_below("${root}/runner/main" files)
check_includes("${files}" "main" "")

# The platform layer is below the runner: no include of runner/ at all.
sources_below("${root}/platform" files)
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "${include_pattern}")
  if(includes)
    file(RELATIVE_PATH shown "${root}" "${file}")
    string(APPEND violations "  ${shown}: platform -> runner\n")
  endif()
endforeach()

# The README's one drawing of the graph (the fenced block after its marker) is the table's.
set(marker "<!-- drawn from runner/modules.bzl")
set(width 0)
foreach(module IN LISTS INTAKE_RUNNER_MODULES)
  string(LENGTH "${module}" length)
  if(length GREATER width)
    set(width ${length})
  endif()
endforeach()
set(drawing "")
foreach(module IN LISTS INTAKE_RUNNER_MODULES)
  if(INTAKE_RUNNER_USES_${module})
    string(LENGTH "${module}" length)
    math(EXPR pad "${width} + 2 - ${length}")
    string(REPEAT " " ${pad} spaces)
    string(REPLACE ";" ", " uses "${INTAKE_RUNNER_USES_${module}}")
    string(APPEND drawing "${module}${spaces}-> ${uses}\n")
  else()
    string(APPEND drawing "${module}\n")
  endif()
endforeach()
if(EXISTS "${root}/README.md")
  file(READ "${root}/README.md" readme)
  string(FIND "${readme}" "${marker}" at)
  set(drawn "")
  if(at GREATER -1)
    string(SUBSTRING "${readme}" ${at} -1 readme)
    if(readme MATCHES "^[^\n]*\n```text\n([^`]*)```")
      set(drawn "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(NOT drawn STREQUAL drawing)
    string(REGEX REPLACE "\n$" "" indented "${drawing}")
    string(REPLACE "\n" "\n    " indented "${indented}")
    string(APPEND violations "  README.md: the drawing after \"${marker}\" is not the table's:\n    ${indented}\n")
  endif()
endif()

if(violations)
  message(NOTICE "what breaks the runner's layering (runner/modules.bzl):\n${violations}")
  message(FATAL_ERROR "the runner's layering does not hold")
endif()
set(edges "")
foreach(module IN LISTS INTAKE_RUNNER_MODULES)
  set(edge "${module}")
  if(INTAKE_RUNNER_USES_${module})
    string(REPLACE ";" ", " uses "${INTAKE_RUNNER_USES_${module}}")
    string(APPEND edge " -> ${uses}")
  endif()
  list(APPEND edges "${edge}")
endforeach()
string(REPLACE ";" "; " edges "${edges}")
message(STATUS "runner layering holds: ${edges}")
