include(GoogleTest)
# add_suite(NAME LABEL unit|integration|e2e [TIMEOUT s] [COST n] SOURCES a.cpp ... LIBS x y)
# One GoogleTest program per suite; every case becomes its own ctest test.
# Every suite is a dependency of the target "suites", which builds what the
# tests need and no more (the sanitizer builds of scripts/test build only it);
# a test added with plain add_test names its programs with add_dependencies(suites ...).
# COST orders a parallel run that has no timings of an earlier one yet (a fresh
# clone): the costliest start first, so that no long case starts last and runs
# alone. End-to-end suites (whole host sessions) default to the top.
# GoogleTest and the standard headers every suite reads, compiled once per
# build tree instead of once per suite (a couple of seconds each, three trees).
# The suites build with the same flags as this program, which is what lets
# the compiler take the precompiled form.
function(_suite_headers)
  if(TARGET suite_headers)
    return()
  endif()
  add_executable(suite_headers ${PROJECT_SOURCE_DIR}/cmake/SuiteHeaders.cpp)
  set_target_properties(suite_headers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  project_warnings(suite_headers)
  target_link_libraries(suite_headers PRIVATE GTest::gtest Threads::Threads)
  target_precompile_headers(suite_headers PRIVATE <gtest/gtest.h> <algorithm> <atomic> <chrono> <filesystem>
                            <fstream> <functional> <optional> <string> <thread> <vector>)
endfunction()

function(add_suite name)
  cmake_parse_arguments(S "" "LABEL;TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT S_LABEL)
    set(S_LABEL unit)
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 120)
  endif()
  if(NOT S_COST)
    if(S_LABEL STREQUAL "e2e")
      set(S_COST 100)
    else()
      set(S_COST 0)
    endif()
  endif()
  add_executable(${name} ${S_SOURCES})
  _suite_headers()
  target_precompile_headers(${name} REUSE_FROM suite_headers)
  # Beside the build's programs, not among them: bin/ holds what a person runs.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  # A build folder made before the suites moved keeps no stale copy there.
  file(REMOVE ${CMAKE_BINARY_DIR}/bin/${name})
  project_warnings(${name})
  target_link_libraries(${name} PRIVATE ${S_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT TARGET suites)
    add_custom_target(suites)
  endif()
  add_dependencies(suites ${name})
  # A case is named by its name generator alone: the printed parameter
  # would make every line of the summary as wide as the widest value.
  gtest_discover_tests(${name} PROPERTIES LABELS ${S_LABEL} TIMEOUT ${S_TIMEOUT} COST ${S_COST}
                       DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
