# Every program and library of the project is built as Debian hardens its
# packages: position independent executables (address randomisation), stack
# protector, _FORTIFY_SOURCE's checked string and memory calls, full RELRO
# with immediate binding, and control-flow protection where the compiler has
# it. Shared libraries are linked with -z defs: each names what it needs, so
# no symbol is left for the program that loads it to supply.
#
# Sanitizer builds keep all of it but _FORTIFY_SOURCE, whose checked calls hide
# the plain ones the sanitizers intercept; fuzzer builds (clang, its runtime in
# the program) leave out -z defs. tests/cmake/hardening_check.sh reads the built
# files back and fails on any that lost one of these.
include(CheckCCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
check_c_compiler_flag(-fcf-protection HARDENING_HAS_CF_PROTECTION)
if(HARDENING_HAS_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()

# Only where the build optimises: the checks need the optimiser's view of sizes.
if(SANITIZE STREQUAL "")
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()

add_link_options("LINKER:-z,relro,-z,now")
if(NOT BUILD_FUZZERS)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,defs")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-z,defs")
endif()
