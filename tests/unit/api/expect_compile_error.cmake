# Compiles SOURCE, which must fail with an error that shows the repeated name twice.
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I ${INCLUDE} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled; two tests of one name must not")
endif()
if(NOT out MATCHES "every test needs a name of its own")
  message(FATAL_ERROR "the error does not say what is wrong:\n${out}")
endif()
if(NOT out MATCHES "NameText<9>{\"same_name\"}, runner::detail::NameText<9>{\"same_name\"}")
  message(FATAL_ERROR "the error does not name the test:\n${out}")
endif()
