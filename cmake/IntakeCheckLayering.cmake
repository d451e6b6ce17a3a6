# Checks that every include between the runner's modules follows the layering:
#
#   cmake -P cmake/IntakeCheckLayering.cmake
#
# A module may include the public headers (runner/*.hpp), its own headers and those of the
# modules listed for it here; anything else is reported and the script fails. The allowed
# edges form no cycle, so neither can the includes.
cmake_minimum_required(VERSION 3.25)
set(allowed_model "")
set(allowed_cli "model")
set(allowed_term "")
set(allowed_report "model;term")
set(allowed_driver "model;cli")
set(allowed_entry "model;cli;term;report;driver")
set(modules model cli term report driver entry)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(violations "")
foreach(module IN LISTS modules)
  file(GLOB_RECURSE files "${root}/runner/${module}/*.hpp" "${root}/runner/${module}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"runner/[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "runner/([a-z_]+)/" _ "${line}")
      set(target "${CMAKE_MATCH_1}")
      if(NOT target STREQUAL module AND NOT target IN_LIST allowed_${module})
        file(RELATIVE_PATH shown "${root}" "${file}")
        string(APPEND violations "  ${shown}: ${module} -> ${target}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
# The public headers include nothing of the modules.
file(GLOB api_files "${root}/runner/include/runner/*.hpp")
foreach(file IN LISTS api_files)
  file(STRINGS "${file}" includes REGEX "^#include \"runner/[a-z_]+/")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH shown "${root}" "${file}")
    string(APPEND violations "  ${shown}: public header -> ${line}\n")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes that cross the runner's layering:\n${violations}")
endif()
message(STATUS "runner layering holds: model, cli -> model, term, report -> model+term, "
               "driver -> model+cli, entry -> all")
