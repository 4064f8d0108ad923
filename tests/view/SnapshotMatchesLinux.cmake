# Draws snapshots of editors with kyx-view.exe under Wine and with the Linux kyx-view of the
# native build tree, and compares them with that tree's view_png_compare.
# Run as: cmake -DNATIVE_BUILD=... -DWINDOWS_VIEW=... -DWINDOWS_FIXTURE=... -DEMULATOR="a|b"
#               -DOUTPUT_DIR=... -P SnapshotMatchesLinux.cmake
cmake_policy(VERSION 3.25)
set(native_view ${NATIVE_BUILD}/tools/kyx-view/kyx-view)
set(native_fixture ${NATIVE_BUILD}/tests/view/KyxViewEditorFixture.so)
set(compare ${NATIVE_BUILD}/tests/view/view_png_compare)
foreach(file IN ITEMS ${native_view} ${native_fixture} ${compare})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: build the native tree (cmake --preset default and "
                        "cmake --build --preset default) before this test, or point "
                        "GRAVELMOR_NATIVE_BUILD_DIR at one")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY ${OUTPUT_DIR})

# snapshot(<name> <linux module> <windows module> <kyx-view options>...), compared with the
# arguments of view_png_compare in compare_args.
function(snapshot name linux_module windows_module)
  set(linux ${OUTPUT_DIR}/linux-${name}.png)
  set(windows ${OUTPUT_DIR}/windows-${name}.png)
  file(REMOVE ${linux} ${windows})
  execute_process(COMMAND ${native_view} --module ${linux_module} ${ARGN} --snapshot ${linux}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Linux snapshot ${name} failed: ${out}")
  endif()
  execute_process(COMMAND ${emulator} ${WINDOWS_VIEW} --module ${windows_module} ${ARGN}
                          --snapshot ${windows}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Windows snapshot ${name} failed: ${out}")
  endif()
  execute_process(COMMAND ${compare} ${linux} ${windows} ${compare_args}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${name}: ${out}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the Windows snapshot ${name} differs from the Linux one")
  endif()
endfunction()

# The fixture draws no text: the pictures are the same, pixel for pixel.
set(compare_args 0 0)
snapshot(fixture ${native_fixture} ${WINDOWS_FIXTURE})
