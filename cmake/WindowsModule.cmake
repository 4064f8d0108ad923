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
