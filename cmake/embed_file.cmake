# cmake -DIN=<file> -DOUT=<source> -DSYMBOL=<name> -P embed_file.cmake
# Writes the file's bytes, unchanged, as a byte array in namespace lumivane.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${IN}.\n"
"#include <cstddef>\n\n"
"namespace lumivane {\n\n"
"extern const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
"extern const std::size_t ${SYMBOL}Size = ${size};\n\n"
"}  // namespace lumivane\n")
file(RENAME "${OUT}.tmp" "${OUT}")
