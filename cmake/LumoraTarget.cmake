# Warnings as errors on our own code only; third-party headers come in as
# system includes so their warnings never stop the build.
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A platform module: platform/<name>/*.cpp into lumora_<name>, headers
# reached as "<name>/Header.h".
function(lumora_platform_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "platform module '${name}' has no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(lumora_${name} STATIC ${sources})
  target_include_directories(lumora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform)
  lumora_warnings(lumora_${name})
endfunction()

# A test executable for one folder of tests/, registered with CTest.
function(lumora_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gtest_main ${ARGN})
  lumora_warnings(${name}_tests)
  gtest_discover_tests(${name}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LUMORA_RESOURCES=${LUMORA_RESOURCES_DIR}")
endfunction()
