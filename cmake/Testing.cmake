include(GoogleTest)
# add_suite(NAME LABEL unit|integration|e2e SOURCES a.cpp ... LIBS x y)
# One GoogleTest program per suite; every case becomes its own ctest test.
# Every suite is a dependency of the target "suites", which builds what the
# tests need and no more (the sanitizer builds of scripts/test build only it);
# a test added with plain add_test names its programs with add_dependencies(suites ...).
function(add_suite name)
  cmake_parse_arguments(S "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT S_LABEL)
    set(S_LABEL unit)
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 120)
  endif()
  add_executable(${name} ${S_SOURCES})
  project_warnings(${name})
  target_link_libraries(${name} PRIVATE ${S_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT TARGET suites)
    add_custom_target(suites)
  endif()
  add_dependencies(suites ${name})
  gtest_discover_tests(${name} PROPERTIES LABELS ${S_LABEL} TIMEOUT ${S_TIMEOUT}
                       DISCOVERY_TIMEOUT 60)
endfunction()
