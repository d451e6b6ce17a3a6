# Warnings are on and fatal for our own code; third-party code (GoogleTest) keeps its own flags.
function(intake_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Werror)
endfunction()
