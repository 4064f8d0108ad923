# gravelmor_embed_bitmaps(<target> <id> <file.bmp> [<id> <file.bmp> ...])
#
# Compiles bitmap files into a target as resources with the given ids: each file becomes a
# generated source whose static initialiser registers the bytes with the raster backend, where
# they are decoded when loaded. Beside a file NAME.bmp, the same art painted larger as
# NAME@2x.bmp and NAME@3x.bmp is embedded too, for the scales of high-density screens. Add it to a binary (the module, a test), not to a static
# library, whose unreferenced objects the linker would drop. Windows builds use
# win32/EmbedBitmaps.cmake instead, whose resource script carries the bitmaps.
set(GRAVELMOR_EMBED_BITMAP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResource.cmake CACHE INTERNAL "")

function(gravelmor_embed_bitmaps target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "gravelmor_embed_bitmaps: expected <id> <file> pairs")
  endif()
  while(pairs)
    list(POP_FRONT pairs id file)
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    string(REGEX REPLACE "\\.bmp$" "" stem ${file})
    # Larger art added to the folder later is found by the next build, which configures again.
    get_filename_component(folder ${file} DIRECTORY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder})
    foreach(scale 1 2 3)
      if(scale EQUAL 1)
        set(input ${file})
        set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_bitmaps/${target}_${id}.cpp)
      else()
        set(input ${stem}@${scale}x.bmp)
        set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_bitmaps/${target}_${id}@${scale}x.cpp)
        if(NOT EXISTS ${input})
          continue()
        endif()
      endif()
      add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DKIND=Bitmap -DID=${id} -DSCALE=${scale} -DINPUT=${input}
                -DOUTPUT=${out} -P ${GRAVELMOR_EMBED_BITMAP_SCRIPT}
        DEPENDS ${input} ${GRAVELMOR_EMBED_BITMAP_SCRIPT}
        COMMENT "Embedding bitmap ${id} at ${scale}x"
        VERBATIM)
      target_sources(${target} PRIVATE ${out})
    endforeach()
  endwhile()
  target_link_libraries(${target} PRIVATE gravelmor_platform_raster)
endfunction()
