# Writes OUTPUT, a C++ source that registers the bytes of INPUT as "BINARY" resource ID.
# Run as: cmake -DID=<id> -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedBinaryFile.cmake
cmake_policy(VERSION 3.25)
file(READ ${INPUT} hex HEX)
get_filename_component(name ${INPUT} NAME)
string(LENGTH "${hex}" length)
if(length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${name}; do not edit.
#include \"platform/raster/Raster.h\"

namespace {
const unsigned char binaryBytes[] = {
${bytes}
};
const bool binaryRegistered = [] {
    gravelmor::platform::raster::registerBinaryResource(${ID}, binaryBytes, sizeof binaryBytes);
    return true;
}();
} // namespace
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
