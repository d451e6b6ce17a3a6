# Source positions relative to a root folder: __FILE__ and std::source_location in the target's
# sources (and in those of its users, for an INTERFACE target) name tests/new_alarm_intake.cpp,
# never the build machine's absolute path, so reports read the same on every machine.
#
#   intake_relative_positions(<target> <root> [NATIVE_SEPARATORS <folder>...])
#
# NATIVE_SEPARATORS: files under <root>/<folder> are named with the target's separator on
# Windows (tests\fixtures\fixture_suite.cpp), as the tables that record them do; everything
# else keeps forward slashes.
function(intake_relative_positions target root)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "NATIVE_SEPARATORS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "intake_relative_positions: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(root "${root}" ABSOLUTE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PRIVATE)
  endif()
  target_compile_options(${target} ${scope} "-fmacro-prefix-map=${root}/=")
  if(WIN32)
    # Of two maps that match, the later one wins.
    foreach(folder IN LISTS arg_NATIVE_SEPARATORS)
      string(REPLACE "/" "\\" native "${folder}")
      target_compile_options(${target} ${scope} "-fmacro-prefix-map=${root}/${folder}/=${native}\\")
    endforeach()
  endif()
endfunction()
