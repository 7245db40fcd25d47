# The FFmpeg the media engine links, as the target media_ffmpeg.
#
# MEDIA_ENGINE_FFMPEG=embedded (the default): FFmpeg built by
# scripts/media-engine-ffmpeg from the system package's source with only the
# components the engine reads and writes, static and position independent,
# linked into the engine alone with none of its symbols exported. The process
# that loads the engine then loads no media library of the system, and no file
# can reach a reader the system does not use.
#
# MEDIA_ENGINE_FFMPEG=system: the system's shared libavformat, libavcodec and
# libavutil, for a distribution that wants the engine to follow its FFmpeg.
set(MEDIA_ENGINE_FFMPEG embedded CACHE STRING "FFmpeg of the media engine: embedded (built from source) or system")
set_property(CACHE MEDIA_ENGINE_FFMPEG PROPERTY STRINGS embedded system)

add_library(media_ffmpeg INTERFACE)
if(MEDIA_ENGINE_FFMPEG STREQUAL "system")
  target_link_libraries(media_ffmpeg INTERFACE PkgConfig::AV)
  set(MEDIA_FFMPEG_INCLUDE_DIRS ${AV_INCLUDE_DIRS})
elseif(MEDIA_ENGINE_FFMPEG STREQUAL "embedded")
  set(_script ${PROJECT_SOURCE_DIR}/scripts/media-engine-ffmpeg)
  # Run at every configure: it answers at once from its cache, and builds only
  # when the source version or the configure line changed.
  execute_process(COMMAND ${_script} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "The media engine's FFmpeg could not be built (see the line above); "
                        "-DMEDIA_ENGINE_FFMPEG=system links the system's shared FFmpeg instead.")
  endif()
  string(REGEX REPLACE ".*\n" "" MEDIA_FFMPEG_PREFIX "${_out}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_script})
  pkg_check_modules(DAV1D REQUIRED IMPORTED_TARGET dav1d)
  find_package(ZLIB REQUIRED)
  set(MEDIA_FFMPEG_INCLUDE_DIRS ${MEDIA_FFMPEG_PREFIX}/include)
  target_include_directories(media_ffmpeg SYSTEM INTERFACE ${MEDIA_FFMPEG_INCLUDE_DIRS})
  # In dependency order; --exclude-libs makes every symbol of the archives local
  # to the library that links them.
  set(_lib ${MEDIA_FFMPEG_PREFIX}/lib)
  target_link_libraries(media_ffmpeg INTERFACE
    ${_lib}/libavformat.a ${_lib}/libavcodec.a ${_lib}/libswresample.a ${_lib}/libavutil.a
    PkgConfig::DAV1D ZLIB::ZLIB Threads::Threads m)
  target_link_options(media_ffmpeg INTERFACE "LINKER:--exclude-libs,ALL")
else()
  message(FATAL_ERROR "MEDIA_ENGINE_FFMPEG is embedded or system, not '${MEDIA_ENGINE_FFMPEG}'")
endif()
