if(SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT SANITIZE STREQUAL "")
  message(FATAL_ERROR "SANITIZE must be '', 'address' or 'thread'")
endif()

if(NOT SANITIZE STREQUAL "")
  # A sanitizer build is there to run the tests. With the address and
  # undefined-behaviour checks in, g++ takes three to four times as long at
  # -O1 as at -Og, and the tests spend their time mostly in libraries built
  # without checks; line tables are all that a report's stack needs.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The instrumentation makes g++ warn of uninitialised reads in the standard
    # library that are not there.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
