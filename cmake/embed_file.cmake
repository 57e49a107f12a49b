# cmake -DIN=<file> | -DLIST=<file of paths> -DOUT=<source> -DSYMBOL=<name> -P embed_file.cmake
# Writes one file's bytes unchanged, or the listed files each followed by a
# line feed, as the byte array SYMBOL (and SYMBOLSize) in namespace lumivane.
set(hex "")
if(DEFINED LIST)
  file(STRINGS "${LIST}" files ENCODING UTF-8)
  foreach(f IN LISTS files)
    file(READ "${f}" part HEX)
    string(APPEND hex "${part}0a")
  endforeach()
  set(origin "${LIST}")
else()
  file(READ "${IN}" hex HEX)
  set(origin "${IN}")
endif()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${origin}.\n"
"#include <cstddef>\n\n"
"namespace lumivane {\n\n"
"extern const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
"extern const std::size_t ${SYMBOL}Size = ${size};\n\n"
"}  // namespace lumivane\n")
file(RENAME "${OUT}.tmp" "${OUT}")
