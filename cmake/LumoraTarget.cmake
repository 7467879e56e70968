# Warnings on our own code only; third-party headers come in as system
# includes so their warnings never stop the build. They are errors for
# developers and CI; a user's build turns that off so a new compiler's false
# positive never keeps them from running the app.
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 takes std::string's own assign and insert, once inlined, for
  # overlapping copies (GCC bug 105329, mended in later releases): the
  # warning says nothing about our code and comes and goes with inlining.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION MATCHES "^12\\.")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(LUMORA_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sanitizers named in LUMORA_SANITIZE (e.g. "address,undefined" or
# "thread") apply to every target, third-party code compiled here included,
# so that both sides of a call agree on the instrumented runtime.
function(lumora_sanitizers)
  if(NOT LUMORA_SANITIZE)
    return()
  endif()
  set(flags -fsanitize=${LUMORA_SANITIZE} -fno-omit-frame-pointer)
  if(LUMORA_SANITIZE MATCHES "undefined")
    # A test must fail on undefined behaviour, not print and carry on.
    list(APPEND flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${flags})
  add_link_options(${flags})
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

# A test executable for one folder of tests/, registered with CTest: each
# test on its own, and the whole program once more in one process, so that
# state one test leaves behind for the next shows. The whole run is the
# longest entry, so it is given a high cost for ctest to start it first.
function(lumora_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources} ${PROJECT_SOURCE_DIR}/tests/ProgramSandbox.cpp)
  target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gtest_main lumora_testing ${ARGN})
  lumora_warnings(${name}_tests)
  set(environment "LUMORA_RESOURCES=${LUMORA_RESOURCES_DIR}")
  gtest_discover_tests(${name}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}")
  add_test(NAME ${name}_tests COMMAND ${name}_tests)
  set_tests_properties(${name}_tests PROPERTIES ENVIRONMENT "${environment}" COST 1000)
  # Under a sanitizer one process running a whole program's tests one after
  # another takes many times as long: the editor's takes several minutes.
  if(LUMORA_SANITIZE)
    set_tests_properties(${name}_tests PROPERTIES TIMEOUT 3600)
  endif()
endfunction()
