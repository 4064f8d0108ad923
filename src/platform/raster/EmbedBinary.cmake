# gravelmor_embed_binary(<target> <id> <file>)
#
# Compiles a file into a target as the "BINARY" resource with the id (a layout document, say):
# a generated source whose static initialiser registers the bytes with the raster backend, where
# platform::loadBinaryResource finds them. As with the bitmaps, add it to a binary, not to a
# static library. Windows builds use win32/EmbedBinary.cmake, whose resource script carries it.
set(GRAVELMOR_EMBED_BINARY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResource.cmake CACHE INTERNAL "")

function(gravelmor_embed_binary target id file)
  if(NOT IS_ABSOLUTE ${file})
    set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_binaries/${target}_${id}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DKIND=Binary -DID=${id} -DINPUT=${file} -DOUTPUT=${out}
            -P ${GRAVELMOR_EMBED_BINARY_SCRIPT}
    DEPENDS ${file} ${GRAVELMOR_EMBED_BINARY_SCRIPT}
    COMMENT "Embedding binary resource ${id}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE gravelmor_platform_raster)
endfunction()
