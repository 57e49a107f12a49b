# The HTTP client trusts exactly Mozilla's root program as Debian ships it,
# compiled in at build time: nothing on the user's machine widens the set.
set(LUMIVANE_TRUST_ANCHORS "/usr/share/ca-certificates/mozilla" CACHE PATH
  "Directory of *.crt files (or one PEM bundle) compiled in as the HTTP client's trust anchors")
if(IS_DIRECTORY "${LUMIVANE_TRUST_ANCHORS}")
  file(GLOB lumivane_anchor_files CONFIGURE_DEPENDS "${LUMIVANE_TRUST_ANCHORS}/*.crt")
elseif(EXISTS "${LUMIVANE_TRUST_ANCHORS}")
  set(lumivane_anchor_files "${LUMIVANE_TRUST_ANCHORS}")
endif()
if(NOT lumivane_anchor_files)
  message(FATAL_ERROR "No trust anchors at ${LUMIVANE_TRUST_ANCHORS} (install ca-certificates)")
endif()
list(SORT lumivane_anchor_files)
set(lumivane_anchor_list "${CMAKE_BINARY_DIR}/generated/network/trust_anchor_files.txt")
string(REPLACE ";" "\n" lumivane_anchor_lines "${lumivane_anchor_files}")
file(CONFIGURE OUTPUT "${lumivane_anchor_list}" CONTENT "${lumivane_anchor_lines}\n")
set(lumivane_anchor_source "${CMAKE_BINARY_DIR}/generated/network/trust_anchors.cpp")
add_custom_command(
  OUTPUT "${lumivane_anchor_source}"
  COMMAND "${CMAKE_COMMAND}" -DLIST=${lumivane_anchor_list} -DOUT=${lumivane_anchor_source}
          -DSYMBOL=kTrustAnchorsPem -P "${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake"
  DEPENDS ${lumivane_anchor_files} "${lumivane_anchor_list}" "${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake"
  COMMENT "Compiling in the trust anchors"
  VERBATIM)
target_sources(lumivane_network PRIVATE "${lumivane_anchor_source}")
