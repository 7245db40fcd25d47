# Each target compiles as one translation unit: the headers every file of a
# target reads (GoogleTest, the runtime's templates, the standard library) are
# then parsed and instantiated once per target instead of once per file, which
# takes a build from scratch down to about half its time. The price is that a
# file-local helper needs a name of its own within its target, and that an edit
# recompiles the whole target; -DCMAKE_UNITY_BUILD=OFF builds file by file.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "Compile each target as one translation unit")
# One unit per target: splitting a target would parse its headers again, and
# the build has enough targets to keep every core busy.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 0 CACHE STRING "Source files per unity translation unit (0: all of a target)")
# The file-by-file build is there to show a source that does not compile on
# its own (a missing include); -DUNITY_BUILD_TESTS=ON keeps the test programs,
# which are half of the compile time and none of what is shipped, as one unit
# each all the same.
option(UNITY_BUILD_TESTS "Compile each test program as one translation unit, whatever CMAKE_UNITY_BUILD says" ${CMAKE_UNITY_BUILD})
