# The media libraries (libavformat, libavcodec, libavutil).
#
# `media_headers` carries their headers; the engine compiles against it alone.
# The platform libraries that hold the engine (av, uikit) leave its calls into
# the media libraries to the program they are loaded into, so that a process
# holds one copy of them: every program linking those libraries gets, through
# MEDIA_FOR_PROGRAMS, either
#   - the lean set (`media_lean`), when the program sets LEAN_MEDIA (see
#     use_lean_media()): the libraries' own code from the system's static
#     archives, linked into the program, with registries cut down to what needs
#     no outside library (platform/av/engine/ffmpeg/registry.sh). It spares the
#     program the loading of about 130 shared libraries that the system's
#     shared media libraries pull in, of which the engine uses none;
#   - or the system's shared libraries.
# Sanitizer and fuzzing builds, and systems without the static archives, use the
# shared libraries everywhere.
find_package(ZLIB QUIET)
find_package(BZip2 QUIET)
find_package(LibLZMA QUIET)

add_library(media_headers INTERFACE)
target_include_directories(media_headers SYSTEM INTERFACE ${AV_INCLUDE_DIRS})

option(LEAN_MEDIA_LIBRARIES "Link the media libraries' own code into the programs that opt in" ON)
set(MEDIA_LEAN ${LEAN_MEDIA_LIBRARIES})
if(NOT SANITIZE STREQUAL "" OR BUILD_FUZZERS OR NOT ZLIB_FOUND OR NOT BZIP2_FOUND OR NOT LIBLZMA_FOUND)
  set(MEDIA_LEAN OFF)
endif()
foreach(_lib avformat avcodec swresample avutil)
  find_file(MEDIA_ARCHIVE_${_lib} lib${_lib}.a PATHS ${AV_LIBRARY_DIRS} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
  if(NOT MEDIA_ARCHIVE_${_lib})
    set(MEDIA_LEAN OFF)
  endif()
endforeach()
message(STATUS "Media libraries for programs that opt in: ${MEDIA_LEAN}")

# A program that calls nothing of the shared libraries itself still needs them
# for the platform libraries it loads, so the linker must keep them.
add_library(media_shared INTERFACE)
target_link_libraries(media_shared INTERFACE PkgConfig::AV)
target_link_options(media_shared INTERFACE "LINKER:--no-as-needed")

# Filled in by platform/av/engine/ffmpeg once the engine exists.
add_library(media_lean INTERFACE)
if(NOT MEDIA_LEAN)
  target_link_libraries(media_lean INTERFACE media_shared)
endif()

set(MEDIA_FOR_PROGRAMS
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<IF:$<BOOL:$<TARGET_PROPERTY:LEAN_MEDIA>>,media_lean,media_shared>>")

function(use_lean_media target)
  set_target_properties(${target} PROPERTIES LEAN_MEDIA ON)
endfunction()
