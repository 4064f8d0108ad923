# Compiler settings shared by every target.
#
# The effect's numbers are exact results of double-precision arithmetic rounded to float where
# stored: fused multiply-add and fast-math would change them, and 32-bit x86 must use SSE2 so that
# every build computes the same samples.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)
if(GRAVELMOR_WERROR)
  add_compile_options(-Werror)
  # GCC 12 takes a string concatenation's inlined copy at -O3 for an overlapping one (a false
  # alarm of its restrict check, gone in GCC 13); overlapping copies are the address
  # sanitizer's to find.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
  endif()
endif()

if(GRAVELMOR_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
elseif(GRAVELMOR_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT GRAVELMOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "GRAVELMOR_SANITIZE must be empty, asan or tsan")
endif()

if(NOT WIN32)
  # Unresolved symbols in a shared object only show when a host loads it; find them at link time.
  # (A Windows DLL has every import resolved when it is linked, so MinGW needs no such option.)
  add_link_options(LINKER:--no-undefined)
endif()
