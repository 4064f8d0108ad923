# What makes the module a Windows library: the export list and the version resource. Included
# after src/, once the module target exists.
if(NOT TARGET GravelmorKyx)
  return()
endif()

set(gravelmor_win32_resources ${PROJECT_SOURCE_DIR}/src/resources/win32)
configure_file(${gravelmor_win32_resources}/GravelmorKyx.rc.in
               ${CMAKE_BINARY_DIR}/resources/GravelmorKyx.rc @ONLY)
target_sources(GravelmorKyx PRIVATE ${gravelmor_win32_resources}/GravelmorKyx.def
                                    ${CMAKE_BINARY_DIR}/resources/GravelmorKyx.rc)
set_target_properties(GravelmorKyx PROPERTIES PREFIX "" SUFFIX ".dll")

# The panel's bitmaps.
gravelmor_embed_bitmaps(GravelmorKyx ${GRAVELMOR_PANEL_BITMAPS})

# The layout-driven module: the same export list and version resource under its own name, the
# panel's bitmaps and its encrypted layout document as "BINARY" resource 2000.
if(TARGET GravelmorLayoutKyx)
  file(READ ${gravelmor_win32_resources}/GravelmorKyx.rc.in gravelmor_layout_rc)
  string(REPLACE "GravelmorKyx" "GravelmorLayoutKyx" gravelmor_layout_rc "${gravelmor_layout_rc}")
  file(WRITE ${CMAKE_BINARY_DIR}/resources/GravelmorLayoutKyx.rc.in "${gravelmor_layout_rc}")
  configure_file(${CMAKE_BINARY_DIR}/resources/GravelmorLayoutKyx.rc.in
                 ${CMAKE_BINARY_DIR}/resources/GravelmorLayoutKyx.rc @ONLY)
  file(READ ${gravelmor_win32_resources}/GravelmorKyx.def gravelmor_layout_def)
  string(REPLACE "GravelmorKyx" "GravelmorLayoutKyx" gravelmor_layout_def "${gravelmor_layout_def}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/resources/GravelmorLayoutKyx.def
       CONTENT "${gravelmor_layout_def}" @ONLY)
  target_sources(GravelmorLayoutKyx PRIVATE ${CMAKE_BINARY_DIR}/resources/GravelmorLayoutKyx.def
                                            ${CMAKE_BINARY_DIR}/resources/GravelmorLayoutKyx.rc)
  set_target_properties(GravelmorLayoutKyx PROPERTIES PREFIX "" SUFFIX ".dll")
  gravelmor_embed_bitmaps(GravelmorLayoutKyx ${GRAVELMOR_PANEL_BITMAPS})
  gravelmor_embed_binary(GravelmorLayoutKyx 2000 ${GRAVELMOR_STORED_LAYOUT})
endif()
