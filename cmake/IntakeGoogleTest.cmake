# GoogleTest is built from the sources Debian ships, the same way for the native and the
# Windows build, so both run one test tree. Elsewhere (a native Windows build under MSYS2,
# say) point INTAKE_GOOGLETEST_SOURCE_DIR at a GoogleTest source tree, or leave it unset and
# let an installed GoogleTest be found.
set(INTAKE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build with the project")
include(GoogleTest)
if(EXISTS ${INTAKE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${INTAKE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest)
  if(NOT GTest_FOUND)
    # `make run` needs none of the project's tests and does not install GoogleTest.
    if(INTAKE_TESTS_OPTIONAL)
      message(STATUS "GoogleTest missing: the project's own tests are left out "
                     "(scripts/install-deps installs it)")
      return()
    endif()
    message(FATAL_ERROR "GoogleTest missing: install the Debian package googletest, or set "
                        "INTAKE_GOOGLETEST_SOURCE_DIR to a GoogleTest source tree")
  endif()
endif()
