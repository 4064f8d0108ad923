# gravelmor_embed_version(<target>)
#
# Writes the project's version and legal notice into a binary, as the Windows version resource
# does for the module there: a note section read back by platform::readModuleVersionInfo. Both
# texts come from the top-level project (project() VERSION and GRAVELMOR_LEGAL_NOTICE). Add it
# to a binary, not to a static library.
set(GRAVELMOR_VERSION_NOTE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp.in CACHE INTERNAL "")

function(gravelmor_embed_version target)
  set(GRAVELMOR_VERSION_FILE_VERSION ${PROJECT_VERSION})
  # Backslashes and quotes would end the literal early.
  string(REPLACE "\\" "\\\\" GRAVELMOR_VERSION_NOTICE "${GRAVELMOR_LEGAL_NOTICE}")
  string(REPLACE "\"" "\\\"" GRAVELMOR_VERSION_NOTICE "${GRAVELMOR_VERSION_NOTICE}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_version/${target}_version.cpp)
  configure_file(${GRAVELMOR_VERSION_NOTE_TEMPLATE} ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
