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

# Test bitmaps until the panel art exists: white and black 8 x 6, and a 16 x 12 pattern whose
# pixel (x, y) is red x * 8, green y * 8, blue 0x40, white wherever (x + y) % 4 is 0.
set(gravelmor_test_bitmaps ${PROJECT_SOURCE_DIR}/src/resources/test)
gravelmor_embed_bitmaps(GravelmorKyx 3001 ${gravelmor_test_bitmaps}/white.bmp
                        3002 ${gravelmor_test_bitmaps}/black.bmp
                        3003 ${gravelmor_test_bitmaps}/pattern.bmp)
