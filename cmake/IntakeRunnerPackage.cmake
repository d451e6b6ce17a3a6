# The runner as a package: `cmake --install` puts the public headers, the runner's libraries,
# the CTest discovery module and a package config with its version under the prefix, so that a
# project outside this tree writes
#
#   find_package(IntakeRunner CONFIG REQUIRED)
#   target_link_libraries(my_suite PRIVATE IntakeRunner::runner)   # or IntakeRunner::main, for its main
#   intake_discover_tests(my_suite)
#
# The runner's module libraries are installed because the static runner is made of them; their
# headers are not: a suite sees only the public ones.
if(NOT TARGET intake_runner)
  return()  # the fuzz build has no full runner
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(INTAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/IntakeRunner"
    CACHE STRING "Where the IntakeRunner package config is installed, below the prefix")

include(${CMAKE_CURRENT_LIST_DIR}/IntakeRunnerModules.cmake)
intake_read_runner_modules(${PROJECT_SOURCE_DIR}/runner/modules.bzl)
list(TRANSFORM INTAKE_RUNNER_MODULES PREPEND intake_runner_ OUTPUT_VARIABLE intake_module_targets)
install(TARGETS intake_runner intake_runner_main intake_runner_api ${intake_module_targets} intake_platform
        EXPORT IntakeRunnerTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runner/include/runner DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT IntakeRunnerTargets NAMESPACE IntakeRunner:: DESTINATION ${INTAKE_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/IntakeRunnerConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/IntakeRunnerConfig.cmake
                              INSTALL_DESTINATION ${INTAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/IntakeRunnerConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/IntakeRunnerConfig.cmake
              ${PROJECT_BINARY_DIR}/package/IntakeRunnerConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/IntakeDiscoverTests.cmake
        DESTINATION ${INTAKE_PACKAGE_DIR})
