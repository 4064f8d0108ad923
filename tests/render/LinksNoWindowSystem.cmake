# Fails when the tool links a window-system library: kyx-render renders audio without one and
# loads the snapshot library only when a snapshot is asked for.
# Run as: cmake -DTOOL=<kyx-render> -P LinksNoWindowSystem.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ldd ${TOOL} OUTPUT_VARIABLE linked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${TOOL} failed")
endif()
if(linked MATCHES "libX11|libxcb")
  message(FATAL_ERROR "${TOOL} links the window system:\n${linked}")
endif()
