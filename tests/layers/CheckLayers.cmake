# Fails when a source file under src/ includes a header of a folder that its layer may not use,
# or a tool under tools/ reaches past the record protocol and the platform seam.
# Run as: cmake -DLAYER_TABLE=<file> -DSOURCE_DIR=<src> -DTOOLS_DIR=<tools> -P CheckLayers.cmake
#
# The layer table is the build's own, written at configure time from the gravelmor_layer() calls
# (tests/layers/CMakeLists.txt): `layers`, and for each layer `below_<layer>`, the layers it
# links and what those build on. A layer may include those and itself alone, so the check
# catches upward and sideways includes (dsp/ reaching for gui/, engine/ for platform/). The build
# graph already refuses most of these; this check also sees what it cannot: a header that
# nothing compiles, and the rules inside the platform folder. There the layers above may include
# the seam's headers (platform/*.h) alone; the seam includes no backend; a backend includes its
# own headers and those of the backends it links (`backends` are those this build makes,
# `backend_uses_<backend>` what each links; the build for the other system checks the rest).
cmake_policy(VERSION 3.25)
if(NOT EXISTS "${LAYER_TABLE}" OR NOT IS_DIRECTORY "${SOURCE_DIR}" OR NOT IS_DIRECTORY "${TOOLS_DIR}")
  message(FATAL_ERROR "LAYER_TABLE, SOURCE_DIR and TOOLS_DIR must name the build's layer table "
                      "and the src/ and tools/ folders")
endif()
include(${LAYER_TABLE})
foreach(layer IN LISTS layers)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${layer})
    message(FATAL_ERROR "the build's layer ${layer} has no folder in src/")
  endif()
endforeach()

# The quoted includes of a file that name a folder, as header paths.
function(quoted_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
  set(headers "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND headers ${header})
  endforeach()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

foreach(backend IN LISTS backends)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/platform/${backend})
    message(FATAL_ERROR "the build's backend ${backend} has no folder in src/platform/")
  endif()
endforeach()

# The backend folder of a platform header ("platform/x11/X11Backend.h": x11), or nothing for a
# header of the seam.
function(backend_of header out)
  set(backend "")
  if(header MATCHES "^platform/([^/]+)/")
    set(backend ${CMAKE_MATCH_1})
  endif()
  set(${out} "${backend}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
  set(allowed ${below_${layer}} ${layer})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    # Inside platform/: the seam itself (its own headers) or one backend's folder.
    set(own_backend "")
    if(rel MATCHES "^platform/([^/]+)/")
      set(own_backend ${CMAKE_MATCH_1})
      if(NOT own_backend IN_LIST backends)
        continue()
      endif()
    endif()
    quoted_includes(${file} headers)
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(target IN_LIST layers AND NOT target IN_LIST allowed)
        fail("${rel}: ${layer}/ may not include ${target}/ (${header})")
        continue()
      endif()
      if(NOT target STREQUAL "platform")
        continue()
      endif()
      backend_of(${header} backend)
      if(backend STREQUAL "")
        continue()
      endif()
      if(NOT layer STREQUAL "platform")
        fail("${rel}: ${layer}/ may include only the seam's headers of platform/ (${header})")
      elseif(own_backend STREQUAL "")
        fail("${rel}: the seam may not include a backend (${header})")
      elseif(NOT backend STREQUAL own_backend AND NOT backend IN_LIST backend_uses_${own_backend})
        fail("${rel}: the ${own_backend} backend may not include the ${backend} backend (${header})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Tools are hosts: of src/ they include the record and opcode headers of host/ and, for their
# windows, the platform seam. kyx-layout is no host but the integrator's document tool: it reads
# layouts as an editor does, through layout/ itself, and nothing else of src/.
set(tool_headers "host/EffectRecord.h" "host/Opcodes.h")
set(kyx_layout_dir ${TOOLS_DIR}/kyx-layout/)
file(GLOB_RECURSE files ${TOOLS_DIR}/*.h ${TOOLS_DIR}/*.cpp)
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel ${TOOLS_DIR} ${file})
  string(FIND "${file}" "${kyx_layout_dir}" in_kyx_layout)
  quoted_includes(${file} headers)
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "/.*" "" folder "${header}")
    if(in_kyx_layout EQUAL 0 AND folder STREQUAL "layout")
      continue()
    endif()
    if(folder STREQUAL "platform")
      backend_of(${header} backend)
      if(NOT backend STREQUAL "")
        fail("tools/${rel}: a tool may include only the seam's headers of platform/ (${header})")
      endif()
    elseif(folder IN_LIST layers AND NOT header IN_LIST tool_headers)
      fail("tools/${rel}: a tool may not include ${header}")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) cross the layer rules")
endif()
