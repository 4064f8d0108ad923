# Fails unless a source compiled with a layer's include directories compiles with each header it
# may reach and does not find any header it may not: each of those must exist in src/ and be
# refused as not found.
# Run as: cmake -DCOMPILER=<c++> -DLAYER=<layer> -DINCLUDES=<dirs, |-separated>
#               -DSOURCE_DIR=<src> -DREACHABLE=<headers, |-separated, may be empty>
#               -DUNREACHABLE=<headers, |-separated> -DWORK_DIR=<dir> -P CheckIncludeRoots.cmake
cmake_policy(VERSION 3.25)
foreach(name COMPILER LAYER INCLUDES SOURCE_DIR UNREACHABLE WORK_DIR)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "${name} must be given")
  endif()
endforeach()
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" reachable "${REACHABLE}")
string(REPLACE "|" ";" unreachable "${UNREACHABLE}")
set(flags "")
foreach(dir IN LISTS includes)
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})

# Compiles a source that includes the header; answers the compiler's status and messages.
function(compile header status_out output_out)
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(source ${WORK_DIR}/${LAYER}_${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${status_out} ${status} PARENT_SCOPE)
  set(${output_out} "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(header IN LISTS reachable)
  compile(${header} status output)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${LAYER}/ cannot include ${header}:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(header IN LISTS unreachable)
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    message(SEND_ERROR "${header} is not a header of src/: the check would prove nothing")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  compile(${header} status output)
  # GCC: "<header>: No such file or directory"; Clang: "'<header>' file not found".
  string(REPLACE "." "\\." pattern "${header}")
  if(status EQUAL 0)
    message(SEND_ERROR "${LAYER}/ reaches ${header}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT output MATCHES "${pattern}'?:? (No such file or directory|file not found)")
    message(SEND_ERROR "${header} failed for another reason than not being found:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) of ${LAYER}/ reach what it may not, or fail")
endif()
