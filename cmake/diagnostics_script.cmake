# The diagnostics script is compiled in byte for byte (UTF-8, CRLF).
set(lumivane_diagnostics_script "${CMAKE_SOURCE_DIR}/src/network/diagnostics.ps1")
set(lumivane_diagnostics_source "${CMAKE_BINARY_DIR}/generated/network/diagnostics_script.cpp")
add_custom_command(
  OUTPUT "${lumivane_diagnostics_source}"
  COMMAND "${CMAKE_COMMAND}" -DIN=${lumivane_diagnostics_script} -DOUT=${lumivane_diagnostics_source}
          -DSYMBOL=kDiagnosticsScript -P "${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake"
  DEPENDS "${lumivane_diagnostics_script}" "${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake"
  COMMENT "Compiling in the diagnostics script"
  VERBATIM)
target_sources(lumivane_network PRIVATE "${lumivane_diagnostics_source}")
