# Draws snapshots of editors with kyx-view.exe under Wine and with the Linux kyx-view of the
# native build tree, and compares them with that tree's view_png_compare.
# Run as: cmake -DNATIVE_BUILD=... -DWINDOWS_VIEW=... -DWINDOWS_FIXTURE=... -DWINDOWS_MODULE=...
#               -DEMULATOR="a|b"
#               -DOUTPUT_DIR=... -P SnapshotMatchesLinux.cmake
cmake_policy(VERSION 3.25)
set(native_view ${NATIVE_BUILD}/tools/kyx-view/kyx-view)
set(native_fixture ${NATIVE_BUILD}/tests/view/KyxViewEditorFixture.so)
set(native_module ${NATIVE_BUILD}/src/effect/GravelmorKyx.so)
set(compare ${NATIVE_BUILD}/tests/view/view_png_compare)
foreach(file IN ITEMS ${native_view} ${native_fixture} ${native_module} ${compare})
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

# The panel: its text fields (the slider and knob value fields and the style menu's text) are
# drawn by FreeType on Linux and by GDI on Windows, whose glyphs differ in their anti-aliasing
# and by a pixel in places; about 27 % of those fields' pixels differ, so half may. Every other
# pixel (the artwork, the knobs, the sliders, the display and its curve) must be the same.
set(compare_args 0 0
    --text 219,31,253,42 --text 259,31,293,42
    --text 13,145,53,156 --text 63,145,103,156 --text 113,145,153,156 --text 163,145,203,156
    --text 113,116,188,126 --text-percent 50)
snapshot(panel ${native_module} ${WINDOWS_MODULE})
snapshot(panel-come-to-papa ${native_module} ${WINDOWS_MODULE} --program "Come to Papa")
