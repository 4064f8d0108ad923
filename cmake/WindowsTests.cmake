# Tests of the cross build for Windows. GoogleTest's Debian packages are Linux builds, so the
# framework is compiled from the source tree that Debian's googletest package ships; and every
# test executable is one CTest test, since each process under Wine costs far more than on Linux.

set(gravelmor_googletest_hints "")
foreach(prefix IN LISTS CMAKE_SYSTEM_PREFIX_PATH)
  list(APPEND gravelmor_googletest_hints "${prefix}/src/googletest")
endforeach()
find_path(GRAVELMOR_GOOGLETEST_SOURCE NAMES googletest/CMakeLists.txt googlemock/CMakeLists.txt
          PATHS ${gravelmor_googletest_hints} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT GRAVELMOR_GOOGLETEST_SOURCE)
  message(FATAL_ERROR "GoogleTest sources not found: install Debian's googletest package")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${GRAVELMOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Third-party code: our warning flags are not its concern.
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()
# The names that CMake's FindGTest gives besides the ones the source tree defines.
add_library(GTest::GTest ALIAS gtest)
add_library(GTest::Main ALIAS gtest_main)

# One test per executable: the same arguments as GoogleTest's discovery, without running the
# executable at build time to list its cases.
function(gtest_discover_tests target)
  cmake_parse_arguments(arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
                        "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE;TEST_FILTER"
                        "EXTRA_ARGS;PROPERTIES" ${ARGN})
  set(name "${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}")
  set(directory "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_WORKING_DIRECTORY)
    set(directory "${arg_WORKING_DIRECTORY}")
  endif()
  set(filter "")
  if(arg_TEST_FILTER)
    set(filter "--gtest_filter=${arg_TEST_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${target} ${filter} ${arg_EXTRA_ARGS} WORKING_DIRECTORY ${directory})
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
