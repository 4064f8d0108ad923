# Renders the built-in demo input through every factory program twice: with the Linux
# kyx-render and GravelmorKyx.so of the native build tree, and with kyx-render.exe and the
# Windows module of this build under Wine; the 32-bit float samples must be bit-identical.
# Run as: cmake -DNATIVE_BUILD=... -DWINDOWS_RENDER=... -DWINDOWS_MODULE=... -DCOMPARE=...
#               -DEMULATOR="a|b" -DOUTPUT_DIR=... -DPROGRAMS=8 -P RenderMatchesLinux.cmake
cmake_policy(VERSION 3.25)
set(native_render ${NATIVE_BUILD}/tools/kyx-render/kyx-render)
set(native_module ${NATIVE_BUILD}/src/effect/GravelmorKyx.so)
foreach(file IN ITEMS ${native_render} ${native_module})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: build the native tree (cmake --preset default and "
                        "cmake --build --preset default) before this test, or point "
                        "GRAVELMOR_NATIVE_BUILD_DIR at one")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY ${OUTPUT_DIR})

set(pairs "")
# render(<name> <kyx-render options>...): the same render on both systems.
function(render name)
  set(linux ${OUTPUT_DIR}/linux-${name}.wav)
  set(windows ${OUTPUT_DIR}/windows-${name}.wav)
  file(REMOVE ${linux} ${windows})
  execute_process(COMMAND ${native_render} --module ${native_module} ${ARGN} --format float
                          --demo ${linux}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Linux render ${name} failed: ${out}")
  endif()
  execute_process(COMMAND ${emulator} ${WINDOWS_RENDER} --module ${WINDOWS_MODULE} ${ARGN}
                          --format float --demo ${windows}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Windows render ${name} failed: ${out}")
  endif()
  set(pairs ${pairs} ${linux} ${windows} PARENT_SCOPE)
endfunction()

math(EXPR last "${PROGRAMS} - 1")
foreach(program RANGE ${last})
  render(program-${program} --program ${program})
endforeach()
# The accumulating process function, in blocks of every length a host may hand over.
render(accumulate-random-blocks --program 3 --accumulate --random-blocks 7 --block-size 1024)

execute_process(COMMAND ${emulator} ${COMPARE} ${pairs}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Windows renders differ from the Linux ones, or are silent")
endif()
