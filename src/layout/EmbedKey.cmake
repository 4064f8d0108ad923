# Writes a source file that defines integratorLayoutKey() from a key file of 32 hexadecimal
# digits (white space and '#' comment lines ignored).
# Run as: cmake -DKEY_FILE=<file> -DOUTPUT=<source> -P EmbedKey.cmake
cmake_policy(VERSION 3.25)
if(NOT EXISTS "${KEY_FILE}")
  message(FATAL_ERROR "layout key file ${KEY_FILE} does not exist")
endif()
file(STRINGS "${KEY_FILE}" lines)
set(digits "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t\r]" "" line "${line}")
  string(APPEND digits "${line}")
endforeach()
if(NOT digits MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "${KEY_FILE}: a layout key is 32 hexadecimal digits")
endif()
string(LENGTH "${digits}" length)
if(NOT length EQUAL 32)
  message(FATAL_ERROR "${KEY_FILE}: a layout key is 32 hexadecimal digits, not ${length}")
endif()
string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1, " bytes "${digits}")
file(WRITE "${OUTPUT}.tmp" "// Generated from the layout key file at build time.
#include \"layout/IntegratorKey.h\"

namespace gravelmor::layout {

const LayoutKey& integratorLayoutKey() {
    static const LayoutKey key{${bytes}};
    return key;
}

} // namespace gravelmor::layout
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
