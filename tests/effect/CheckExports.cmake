# Fails unless the module's only exported (defined, dynamic) symbol is `main`.
# Run as: cmake -DNM=<nm> -DMODULE=<file> -P CheckExports.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND symbols ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT symbols STREQUAL "main")
  message(FATAL_ERROR "exported symbols are [${symbols}], expected exactly [main]")
endif()
