// The lexer of TOML tokens: comments, strings, keys, numbers, booleans and
// date-times. Scanners validate without allocating; decoders run on demand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/ascii.h"
#include "support/byte_table.h"
#include "support/toml/document.h"
#include "support/toml/index.h"

namespace lumivane::toml::detail {

inline constexpr size_t kBad = SIZE_MAX;

bool is_utf8(std::string_view text);

// One table lookup per byte: keys are most of what a configuration's parse reads.
inline constexpr auto kBareKeyChars =
    byte_table([](unsigned char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });

inline bool is_bare_key_char(unsigned char c) { return kBareKeyChars[c]; }

// Each scanner starts at the token's first byte and returns the position
// after the token, or kBad when the text is not a valid token.
size_t scan_comment(std::string_view text, size_t pos);  // stops before the line break
size_t scan_basic_string(std::string_view text, size_t pos, bool* has_escape);
size_t scan_literal_string(std::string_view text, size_t pos);
size_t scan_multiline_basic_string(std::string_view text, size_t pos);
size_t scan_multiline_literal_string(std::string_view text, size_t pos);

// The value of a validated string token (quotes included).
std::string decode_string(std::string_view token);

struct ScalarToken {
  Kind kind = Kind::Boolean;
  size_t end = 0;
  int64_t integer = 0;
  double floating = 0;
};

// Booleans, numbers and date-times. False when the text at pos is none.
bool scan_scalar(std::string_view text, size_t pos, ScalarToken* out);

// Reads a validated date-time token.
DateTime decode_datetime(std::string_view token);

}  // namespace lumivane::toml::detail
