# Fails unless the module exports exactly `main` and imports only system libraries: a Windows
# host has no MinGW runtime DLLs, so libgcc, libstdc++ and winpthread must be linked in.
# Run as: cmake -DOBJDUMP=... -DMODULE=... -P CheckModuleFile.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} RESULT_VARIABLE result OUTPUT_VARIABLE dump
                ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed: ${error}")
endif()

# Export names are listed under "[Ordinal/Name Pointer] Table" as "[   n] name", one a line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)" table "${dump}")
# Brackets group list elements in CMake: strip them before the lines become a list.
string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\][ \t]*" "" names "${CMAKE_MATCH_1}")
string(STRIP "${names}" names)
string(REPLACE "\n" ";" exports "${names}")
if(NOT exports STREQUAL "main")
  message(FATAL_ERROR "the module must export exactly main, it exports: ${exports}")
endif()

set(system_libraries
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
  oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in the dump of ${MODULE}")
endif()
set(failures "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" library "${line}")
  string(STRIP "${library}" library)
  string(TOLOWER "${library}" lower)
  if(NOT lower IN_LIST system_libraries AND NOT lower MATCHES "^api-ms-win-")
    list(APPEND failures ${library})
  endif()
  message(STATUS "imports ${library}")
endforeach()
if(failures)
  message(FATAL_ERROR "the module depends on non-system libraries: ${failures}")
endif()
