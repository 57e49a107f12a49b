/*
 * These functions decide which bytes must be escaped, write and read %XX escapes, and check or
 * repair UTF-8. The per-set rules are evaluated at compile time into one lookup table, which both
 * the single-byte query and the encoder read. Encoding appends to a caller's string, while
 * decoding gives raw bytes that may need the UTF-8 functions afterwards. Those two functions share
 * one sequence scanner, so they agree on what is ill-formed.
 */
#include "support/url/percent_encoding.h"

#include <cstdint>

#include "support/ascii.h"

namespace lumivane::url {
namespace {

constexpr bool in_query_set(unsigned char b) {
  return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

constexpr bool in_path_set(unsigned char b) {
  return in_query_set(b) || b == '?' || b == '`' || b == '{' || b == '}';
}

// The range '[' to '^' covers "[", "\", "]" and "^".
constexpr bool in_userinfo_set(unsigned char b) {
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
         (b >= '[' && b <= '^') || b == '|';
}

// The range '$' to '&' takes in "%", so this set and the form set built on it escape existing
// escapes again: "%41" becomes "%2541". The other sets leave "%" alone.
constexpr bool in_component_set(unsigned char b) {
  return in_userinfo_set(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
}

// Controls, DEL and non-ASCII bytes are settled first, so the set rules need only list printable
// ASCII.
constexpr bool in_set_computed(unsigned char b, PercentEncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case PercentEncodeSet::kC0Control:
      return false;
    case PercentEncodeSet::kFragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case PercentEncodeSet::kQuery:
      return in_query_set(b);
    case PercentEncodeSet::kSpecialQuery:
      return in_query_set(b) || b == '\'';
    case PercentEncodeSet::kPath:
      return in_path_set(b);
    case PercentEncodeSet::kUserinfo:
      return in_userinfo_set(b);
    case PercentEncodeSet::kComponent:
      return in_component_set(b);
    case PercentEncodeSet::kFormUrlencoded:
      return in_component_set(b) || b == '!' || (b >= '\'' && b <= ')') || b == '~';
  }
  return true;
}

// The sets as tables, made once from the rules above.
struct SetTables {
  // The count relies on kFormUrlencoded being the last enumerator; one added after it would index
  // past the table.
  static constexpr int kSets = static_cast<int>(PercentEncodeSet::kFormUrlencoded) + 1;
  bool in[kSets][256];
  constexpr SetTables() : in() {
    for (int set = 0; set < kSets; ++set) {
      for (int b = 0; b < 256; ++b) in[set][b] = in_set_computed(static_cast<unsigned char>(b), PercentEncodeSet(set));
    }
  }
};
constexpr SetTables kSetTables;

}  // namespace

bool in_percent_encode_set(unsigned char b, PercentEncodeSet set) {
  return kSetTables.in[static_cast<int>(set)][b];
}

// Counts the escapes first so that `out` grows once: "a b" has 3 bytes and 1 escape, so 3 + 2
// gives room for "a%20b". `text` must not view `out`, because the resize can move or overwrite
// those bytes.
void append_percent_encoded(std::string& out, std::string_view text, PercentEncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool* in_set = kSetTables.in[static_cast<int>(set)];
  std::size_t encoded = 0;
  for (char c : text) encoded += in_set[static_cast<unsigned char>(c)] ? 1 : 0;
  std::size_t at = out.size();
  out.resize(at + text.size() + 2 * encoded);
  char* cursor = out.data() + at;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (in_set[b]) {
      *cursor++ = '%';
      *cursor++ = kHex[b >> 4];
      *cursor++ = kHex[b & 0xF];
    } else {
      *cursor++ = c;
    }
  }
}

std::string percent_encode(std::string_view text, PercentEncodeSet set) {
  std::string out;
  out.reserve(text.size());
  append_percent_encoded(out, text, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more bytes, so a "%" or "%4" at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = ascii_hex_value(text[i + 1]);
      int lo = ascii_hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // With the loop's own step this passes all three bytes. Decoded output is not read again,
        // so "%2541" gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace {

// Length of the well-formed sequence starting at `i`, or 0 with `bad` set to
// the length of its maximal ill-formed subpart (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = at(i);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  // These bounds apply to the second byte alone; they are narrowed below for some lead bytes and
  // widened again after one step.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // E0 with a second byte below A0 would be overlong, and ED with one above 9F would encode a
    // surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    unsigned char b = at(i + k);
    if (b < lo || b > hi) {
      // The k bytes before the offending one form the bad part. For E2 82 41, k is 2, so "A" is
      // read afresh.
      bad = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are copied whole.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > i) {
      out.append(bytes, i, run - i);
      i = run;
      continue;
    }
    std::size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // `bad` is at least 1, so the loop moves on for every input.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace lumivane::url
