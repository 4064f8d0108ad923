# Shared part of the MinGW-w64 cross toolchains. The including file sets GRAVELMOR_MINGW_TRIPLE
# and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the C++ thread library (std::thread, std::mutex); its runtime is
# linked statically like libgcc and libstdc++, so the binaries depend on system DLLs only.
foreach(lang C CXX)
  if(lang STREQUAL "C")
    set(tool gcc)
  else()
    set(tool g++)
  endif()
  find_program(GRAVELMOR_MINGW_${lang} NAMES ${GRAVELMOR_MINGW_TRIPLE}-${tool}-posix
                                             ${GRAVELMOR_MINGW_TRIPLE}-${tool} REQUIRED)
  set(CMAKE_${lang}_COMPILER ${GRAVELMOR_MINGW_${lang}})
endforeach()
find_program(CMAKE_RC_COMPILER NAMES ${GRAVELMOR_MINGW_TRIPLE}-windres REQUIRED)

# Libraries and headers come from the MinGW sysroot beside the compiler, never from the build
# machine; programs (wine, code generators) from the build machine.
get_filename_component(gravelmor_mingw_bin "${GRAVELMOR_MINGW_CXX}" DIRECTORY)
get_filename_component(gravelmor_mingw_prefix "${gravelmor_mingw_bin}" DIRECTORY)
# scripts/setup builds what Debian has no MinGW package of (libsndfile, expat) into local/<triple>.
set(CMAKE_FIND_ROOT_PATH "${gravelmor_mingw_prefix}/${GRAVELMOR_MINGW_TRIPLE}"
                         "${gravelmor_mingw_prefix}/local/${GRAVELMOR_MINGW_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must describe the MinGW libraries, never the build machine's.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${gravelmor_mingw_prefix}/${GRAVELMOR_MINGW_TRIPLE}/lib/pkgconfig:${gravelmor_mingw_prefix}/local/${GRAVELMOR_MINGW_TRIPLE}/lib/pkgconfig")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Cross-built tests and tools run under Wine, in a prefix of the build tree's own.
find_program(GRAVELMOR_WINE NAMES wine)
if(GRAVELMOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wine-prefix")
endif()
