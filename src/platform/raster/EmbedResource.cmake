# Writes OUTPUT, a C++ source that registers the bytes of INPUT as resource ID of the KIND
# "Bitmap" (a BMP file) or "Binary" (any bytes, a layout document say). A bitmap with a SCALE
# other than 1 is the same bitmap painted at that many device pixels per panel pixel.
# Run as: cmake -DKIND=<Bitmap|Binary> -DID=<id> [-DSCALE=<n>] -DINPUT=<file> -DOUTPUT=<file.cpp>
#         -P EmbedResource.cmake
cmake_policy(VERSION 3.25)
if(NOT KIND MATCHES "^(Bitmap|Binary)$")
  message(FATAL_ERROR "KIND must be Bitmap or Binary, not '${KIND}'")
endif()
set(arguments "${ID}, resourceBytes, sizeof resourceBytes")
if(KIND STREQUAL "Bitmap" AND DEFINED SCALE AND NOT SCALE EQUAL 1)
  set(arguments "${arguments}, ${SCALE}")
endif()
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
const unsigned char resourceBytes[] = {
${bytes}
};
const bool resourceRegistered = [] {
    gravelmor::platform::raster::register${KIND}Resource(${arguments});
    return true;
}();
} // namespace
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
