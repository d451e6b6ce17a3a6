# Paths as the built programs see them. A native build uses the build's own paths (C:/... on
# Windows, /... on Linux). The Windows cross build runs under wine, which shows the Linux
# root as drive Z:, so /x/y becomes Z:/x/y there. Forward slashes throughout: Windows accepts
# them, and settings.json wants them.
#
#   intake_target_path(<out-var> <build-path>)   one path as the target sees it
#   INTAKE_RUNTIME_DIR                            the folder of every built executable
#   INTAKE_ZARN_BUILD_PATH                        the stand-in zarn's build-time path
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_HOST_WIN32)
  set(INTAKE_TARGET_PATH_PREFIX "Z:")
else()
  set(INTAKE_TARGET_PATH_PREFIX "")
endif()

function(intake_target_path out path)
  file(TO_CMAKE_PATH "${path}" path)
  if(INTAKE_TARGET_PATH_PREFIX AND path MATCHES "^/")
    set(path "${INTAKE_TARGET_PATH_PREFIX}${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

intake_target_path(INTAKE_RUNTIME_DIR "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
set(INTAKE_ZARN_BUILD_PATH "${INTAKE_RUNTIME_DIR}/zarn${CMAKE_EXECUTABLE_SUFFIX}")
