# The run driver end to end, on the fixture suite (included from this folder's CMakeLists.txt).
intake_target_path(driver_e2e_runtime_dir "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
intake_target_path(driver_e2e_fixture_source "${PROJECT_SOURCE_DIR}/tests/fixtures/fixture_suite.cpp")
if(WIN32)
  set(driver_e2e_platform ${CMAKE_CURRENT_LIST_DIR}/closed_output_windows.cpp)
else()
  set(driver_e2e_platform ${CMAKE_CURRENT_LIST_DIR}/closed_output_posix.cpp)
endif()
intake_add_gtest(driver_e2e ${CMAKE_CURRENT_LIST_DIR}/driver_e2e_test.cpp ${driver_e2e_platform})
add_dependencies(driver_e2e fixture_suite dynamic_suite)
target_include_directories(driver_e2e PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(driver_e2e PRIVATE
  E2E_FIXTURE="${driver_e2e_runtime_dir}/fixture_suite${CMAKE_EXECUTABLE_SUFFIX}"
  E2E_FIXTURE_SOURCE="${driver_e2e_fixture_source}"
  E2E_DYNAMIC="${driver_e2e_runtime_dir}/dynamic_suite${CMAKE_EXECUTABLE_SUFFIX}")
