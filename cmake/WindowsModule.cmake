# What makes the module a Windows library: the export list and the resource script (version
# information and bitmaps). Included after src/, once the module target exists.
if(NOT TARGET GravelmorKyx)
  return()
endif()

set(gravelmor_win32_resources ${PROJECT_SOURCE_DIR}/src/resources/win32)
# Test bitmaps until the panel art exists.
set(GRAVELMOR_MODULE_BITMAPS_RC ${gravelmor_win32_resources}/TestBitmaps.rc)
configure_file(${gravelmor_win32_resources}/GravelmorKyx.rc.in
               ${CMAKE_BINARY_DIR}/resources/GravelmorKyx.rc @ONLY)
target_sources(GravelmorKyx PRIVATE ${gravelmor_win32_resources}/GravelmorKyx.def
                                    ${CMAKE_BINARY_DIR}/resources/GravelmorKyx.rc)
# Bitmap file names in the scripts are relative to their folder.
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/GravelmorKyx.rc TARGET_DIRECTORY
                            GravelmorKyx PROPERTIES INCLUDE_DIRECTORIES ${gravelmor_win32_resources})
set_target_properties(GravelmorKyx PROPERTIES PREFIX "" SUFFIX ".dll")
