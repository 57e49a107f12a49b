# cmake -DLIST=<file of paths> -DOUT=<source> -P embed_trust_anchors.cmake
# Concatenates the PEM files and writes them as one byte array.
file(STRINGS "${LIST}" files ENCODING UTF-8)
set(hex "")
foreach(f IN LISTS files)
  file(READ "${f}" part HEX)
  string(APPEND hex "${part}0a")
endforeach()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated at build time from the system's Mozilla root certificates.\n"
"#include <cstddef>\n\n"
"namespace lumivane {\n\n"
"extern const unsigned char kTrustAnchorsPem[] = {\n${bytes}\n};\n"
"extern const std::size_t kTrustAnchorsPemSize = ${size};\n\n"
"}  // namespace lumivane\n")
file(RENAME "${OUT}.tmp" "${OUT}")
