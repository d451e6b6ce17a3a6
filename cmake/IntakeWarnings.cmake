# Warnings are on and fatal for our own code; third-party code (GoogleTest) keeps its own flags.
# Built inside another project, our warnings stay on but are not fatal: that project's own
# flags (and its compiler) must not break the build of our library.
option(INTAKE_WARNINGS_AS_ERRORS "Fail the build of our targets on a warning" ${PROJECT_IS_TOP_LEVEL})
function(intake_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(INTAKE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 at -O3 reports overlapping memcpy inside std::string's own code, where none can
  # happen (GCC bugs 105329, 105651); the Release builds would fail on the library's inlines.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
