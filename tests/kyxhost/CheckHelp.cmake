cmake_policy(SET CMP0007 NEW)
# Runs TOOL (with its emulator, if any, before it) with --help: it must exit 0 and print its
# usage, naming itself, on standard output.
list(FILTER TOOL EXCLUDE REGEX "^$")
execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} --help exited with ${status}: ${err}")
endif()
if(NOT out MATCHES "^[Uu]sage: ${NAME}")
  message(FATAL_ERROR "${NAME} --help printed no usage on standard output:\n${out}")
endif()
