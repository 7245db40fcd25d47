# add_tweak(NAME SOURCES file... [BUNDLES bundle-id...] [LIBS library...] [OUTPUT_DIR dir])
#
# A tweak of one's own: NAME.so, built against this project's platform as the
# project's own tweaks are (C++20, nothing exported, the load-time entry runs
# from the library's initialisers), and its filter NAME.plist beside it, in
# OUTPUT_DIR (default: the tweaks folder of the current build folder). Start
# host-sim with --tweaks on that folder. BUNDLES names the apps it loads into
# (default: the host's); LIBS names platform libraries beyond the object
# runtime, Foundation, the substrate and UIKit (hud, av, photos).
#
# In a project of one's own, include this file from a clone that has been
# built (scripts/build):
#
#   cmake_minimum_required(VERSION 3.20)
#   project(MyTweak CXX)
#   include(/path/to/the/clone/cmake/AddTweak.cmake)
#   add_tweak(MyTweak SOURCES MyTweak.cpp)
#
# The platform's libraries are taken from the clone's build/ folder, or from
# the folder TWEAK_PLATFORM_BUILD names (-DTWEAK_PLATFORM_BUILD=...).
include_guard(GLOBAL)

get_filename_component(_ADD_TWEAK_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The target to link for a platform library: the project's own when this is
# the project's build, else one imported from the built clone.
function(_add_tweak_platform_library lib out)
  if(TARGET ${lib})
    set(${out} ${lib} PARENT_SCOPE)
    return()
  endif()
  set(imported add_tweak_platform_${lib})
  if(NOT TARGET ${imported})
    if(TWEAK_PLATFORM_BUILD)
      set(build "${TWEAK_PLATFORM_BUILD}")
    else()
      set(build "${_ADD_TWEAK_ROOT}/build")
    endif()
    set(file "${build}/lib/lib${lib}.so")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "add_tweak: ${file} does not exist: build the platform first "
                          "(scripts/build in ${_ADD_TWEAK_ROOT}), or name its build folder "
                          "with -DTWEAK_PLATFORM_BUILD=DIR")
    endif()
    add_library(${imported} SHARED IMPORTED)
    set_target_properties(${imported} PROPERTIES IMPORTED_LOCATION "${file}"
                          INTERFACE_INCLUDE_DIRECTORIES "${_ADD_TWEAK_ROOT}/platform")
  endif()
  set(${out} ${imported} PARENT_SCOPE)
endfunction()

function(add_tweak name)
  cmake_parse_arguments(T "" "OUTPUT_DIR" "SOURCES;BUNDLES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "add_tweak(${name}): no SOURCES")
  endif()
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_tweak(${name}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_BUNDLES)
    set(T_BUNDLES com.example.videohost)
  endif()
  if(NOT T_OUTPUT_DIR)
    set(T_OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/tweaks")
  endif()

  add_library(${name} MODULE ${T_SOURCES})
  target_compile_features(${name} PRIVATE cxx_std_20)
  foreach(lib objc_runtime foundation substrate uikit ${T_LIBS})
    _add_tweak_platform_library(${lib} target)
    target_link_libraries(${name} PRIVATE ${target})
  endforeach()
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${T_OUTPUT_DIR}"
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE "-Wl,--version-script=${_ADD_TWEAK_ROOT}/cmake/TweakExports.map")

  set(bundles "")
  foreach(bundle ${T_BUNDLES})
    string(APPEND bundles "<string>${bundle}</string>")
  endforeach()
  file(MAKE_DIRECTORY "${T_OUTPUT_DIR}")
  file(WRITE "${T_OUTPUT_DIR}/${name}.plist"
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<plist version=\"1.0\">\n<dict>\n  <key>Filter</key>\n  <dict>\n"
       "    <key>Bundles</key><array>${bundles}</array>\n  </dict>\n</dict>\n</plist>\n")
endfunction()
