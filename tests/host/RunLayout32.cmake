# Compiles SOURCE as a 32-bit x86 program and runs it; either step failing fails the test.
# Run as: cmake -DCOMPILER=... -DSOURCE=... -DINCLUDE_DIR=... -DOUTPUT=... -P RunLayout32.cmake
cmake_policy(VERSION 3.25)
execute_process(
  COMMAND ${COMPILER} -m32 -std=c++20 -msse2 -mfpmath=sse -Wall -Wextra -Wpedantic -Werror
          -I${INCLUDE_DIR} ${SOURCE} -o ${OUTPUT}
  RESULT_VARIABLE compiled
  OUTPUT_VARIABLE compileOutput
  ERROR_VARIABLE compileOutput)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "32-bit compile of the record headers failed:\n${compileOutput}")
endif()
execute_process(COMMAND ${OUTPUT} RESULT_VARIABLE ran OUTPUT_VARIABLE runOutput ERROR_VARIABLE runOutput)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "32-bit record check failed:\n${runOutput}")
endif()
message(STATUS "${runOutput}")
