# Compiles a built front end into a C++ source: each file one brotli stream,
# plus the SHA-256 of every script for the page's script-src.
find_program(NODE_EXECUTABLE node REQUIRED)
set(LUMIVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_assets.mjs)

# lumivane_embed_assets(DIST <folder> OUTPUT <file.cpp> FUNCTION <name>)
function(lumivane_embed_assets)
  cmake_parse_arguments(ARG "" "DIST;OUTPUT;FUNCTION" "" ${ARGN})
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${ARG_DIST}/*)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${NODE_EXECUTABLE} ${LUMIVANE_EMBED_SCRIPT} ${ARG_DIST} ${ARG_OUTPUT} ${ARG_FUNCTION}
    DEPENDS ${dist_files} ${LUMIVANE_EMBED_SCRIPT}
    COMMENT "Embedding ${ARG_DIST}"
    VERBATIM)
endfunction()
