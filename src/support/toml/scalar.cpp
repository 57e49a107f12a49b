/*
 * Checks TOML tokens and turns them into values. The scan functions take the text and a start
 * position and return the position after the token, or kBad. Numbers and booleans get their value
 * during the scan, while strings and date-times are decoded later from their token text, so the
 * decoders rely on an earlier successful scan and report no errors. scan_scalar tries booleans,
 * then inf and nan, then date-times, and leaves the rest to scan_number. What follows a token is
 * for the caller to judge.
 */
#include "support/toml/scalar.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/ascii.h"
#include "support/word_scan.h"

namespace lumivane::toml::detail {
namespace {

// Control characters other than tab; line breaks are checked by the callers.
inline constexpr bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// The bytes a one-line string scanner stops at: its closing quote, the
// backslash where escapes exist, and control characters; one lookup passes
// every other byte.
constexpr std::array<bool, 256> string_stops(char quote, bool escapes) {
  // Line breaks count as control characters here, so a one-line string cannot run past its line.
  // With escapes false a backslash is ordinary content.
  return byte_table([=](unsigned char c) { return is_control(c) || c == quote || (escapes && c == '\\'); });
}
inline constexpr auto kBasicStringStops = string_stops('"', true);
inline constexpr auto kLiteralStringStops = string_stops('\'', false);

// Skips eight bytes at a time while none of them is below 0x20 or DEL, for
// comments, which run long: the scanner then looks at the byte that ended it.
inline size_t skip_plain_words(std::string_view s, size_t i) {
  // i must not exceed s.size(), or the unsigned subtraction wraps and the load reads past the end.
  // A tab also ends the skip because it is below 0x20; scan_comment then steps over it and tries
  // again.
  while (s.size() - i >= 8) {
    const uint64_t word = load_word(s.data() + i);
    if (has_byte_below(word, 0x20) || has_byte(word, 0x7f)) break;
    i += 8;
  }
  return i;
}

// Reading past the end gives 0, so lookahead needs no bounds check: 0 matches none of the quotes,
// digits, signs or letters compared with it. A real NUL looks the same, so the loops over string
// and comment bodies test the position against the size.
inline unsigned char at(std::string_view s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// A \u or \U escape at pos (the backslash); returns its end or kBad.
size_t scan_unicode_escape(std::string_view s, size_t pos, uint32_t* code) {
  // The caller has already seen u or U at this index. Eight hex digits still fit the 32-bit value.
  size_t digits = s[pos + 1] == 'u' ? 4 : 8;
  uint32_t value = 0;
  for (size_t k = 0; k < digits; ++k) {
    int h = ascii_hex_value(at(s, pos + 2 + k));
    if (h < 0) return kBad;
    value = value * 16 + static_cast<uint32_t>(h);
  }
  if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return kBad;
  // Scanning passes null and wants just the end; decode_string passes a pointer to get the value.
  if (code) *code = value;
  return pos + 2 + digits;
}

// An escape at pos (the backslash) of a one-line basic string.
size_t scan_escape(std::string_view s, size_t pos) {
  switch (at(s, pos + 1)) {
    case 'b': case 't': case 'n': case 'f': case 'r': case '"': case '\\':
      // Stepping over both bytes keeps an escaped quote from ending the string.
      return pos + 2;
    case 'u': case 'U':
      return scan_unicode_escape(s, pos, nullptr);
    default:
      return kBad;
  }
}

// A line-ending backslash at pos: blanks, one line break, then any blanks
// and line breaks. Returns the end or kBad.
size_t scan_line_continuation(std::string_view s, size_t pos) {
  size_t i = pos + 1;
  while (at(s, i) == ' ' || at(s, i) == '\t') ++i;
  if (at(s, i) == '\n') {
    ++i;
  } else if (at(s, i) == '\r' && at(s, i + 1) == '\n') {
    i += 2;
  } else {
    return kBad;
  }
  for (;;) {
    unsigned char c = at(s, i);
    if (c == ' ' || c == '\t' || c == '\n') {
      ++i;
    } else if (c == '\r' && at(s, i + 1) == '\n') {
      i += 2;
    } else {
      return i;
    }
  }
}

// The closing run of a multi-line string at pos: 3 to 5 quotes end the
// string (up to two belong to the content); more is an error.
size_t scan_closing_run(std::string_view s, size_t pos, char quote, bool* closes) {
  size_t run = 0;
  while (at(s, pos + run) == static_cast<unsigned char>(quote)) ++run;
  *closes = run >= 3;
  // One or two quotes are content, and the caller goes on after them. In """a""""" the token takes
  // in all five closing quotes; decode_string then cuts the last three, which leaves a"" as the
  // value.
  if (run > 5) return kBad;
  return pos + run;
}

// Expects a code that scan_unicode_escape has accepted. The lead byte holds the top bits and six
// bits go into each byte after it: 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// Digits with single underscores between them; returns the end or kBad when
// no digit starts at pos.
size_t scan_digits(std::string_view s, size_t pos, int base) {
  auto ok = [base](unsigned char c) {
    if (base == 16) return ascii_hex_value(c) >= 0;
    if (base == 8) return c >= '0' && c <= '7';
    if (base == 2) return c == '0' || c == '1';
    return is_ascii_digit(c);
  };
  // An underscore is taken together with the digit after it, so 1_000 is read whole, while 1__0
  // stops after the 1 and leaves the underscore to the caller.
  if (!ok(at(s, pos))) return kBad;
  size_t i = pos + 1;
  for (;;) {
    if (ok(at(s, i))) {
      ++i;
    } else if (at(s, i) == '_' && ok(at(s, i + 1))) {
      i += 2;
    } else {
      return i;
    }
  }
}

// Reads exactly two digits and accepts the range low to high, both included. *out is written on
// success only.
bool two_digits(std::string_view s, size_t pos, int low, int high, int* out) {
  if (!is_ascii_digit(at(s, pos)) || !is_ascii_digit(at(s, pos + 1))) return false;
  int v = (s[pos] - '0') * 10 + (s[pos + 1] - '0');
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; scan_datetime checks the month first. February has
// 28 days in 1900 and 29 in 2000.
int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// HH:MM:SS[.fraction] at pos; returns its end or kBad.
size_t scan_time(std::string_view s, size_t pos, DateTime* dt) {
  if (!two_digits(s, pos, 0, 23, &dt->hour) || at(s, pos + 2) != ':' ||
      !two_digits(s, pos + 3, 0, 59, &dt->minute) || at(s, pos + 5) != ':' ||
      !two_digits(s, pos + 6, 0, 59, &dt->second)) {
    return kBad;
  }
  size_t i = pos + 8;
  // A dot with no digit after it is not consumed, so the time ends before it.
  if (at(s, i) == '.' && is_ascii_digit(at(s, i + 1))) {
    ++i;
    int digits = 0;
    int nanos = 0;
    while (is_ascii_digit(at(s, i))) {
      // Digits after the ninth are read but dropped: the fraction is cut to nanoseconds, not
      // rounded, and the int cannot overflow.
      if (digits < 9) nanos = nanos * 10 + (s[i] - '0');
      ++digits;
      ++i;
    }
    // Scales a short fraction up: .5 leaves nanos at 5 after one digit, and eight more steps make
    // it 500000000.
    for (; digits < 9; ++digits) nanos *= 10;
    dt->nanosecond = nanos;
  }
  dt->has_time = true;
  return i;
}

// A date-time, date or time at pos. Returns its end, or kBad when the text
// starts like one but is not valid; *matched tells whether it started like one.
size_t scan_datetime(std::string_view s, size_t pos, DateTime* dt, bool* matched) {
  *matched = false;
  bool date_like = is_ascii_digit(at(s, pos)) && is_ascii_digit(at(s, pos + 1)) && is_ascii_digit(at(s, pos + 2)) &&
                   is_ascii_digit(at(s, pos + 3)) && at(s, pos + 4) == '-';
  bool time_like = is_ascii_digit(at(s, pos)) && is_ascii_digit(at(s, pos + 1)) && at(s, pos + 2) == ':';
  // Once matched is set a failure is final: scan_scalar refuses 1979-13-01 instead of reading 1979
  // as an integer.
  if (!date_like && !time_like) return kBad;
  *matched = true;
  if (time_like) return scan_time(s, pos, dt);
  dt->year = (s[pos] - '0') * 1000 + (s[pos + 1] - '0') * 100 + (s[pos + 2] - '0') * 10 +
             (s[pos + 3] - '0');
  if (!two_digits(s, pos + 5, 1, 12, &dt->month) || at(s, pos + 7) != '-' ||
      !two_digits(s, pos + 8, 1, 31, &dt->day)) {
    return kBad;
  }
  // The range check above knows nothing of the month's length, so 2023-02-29 passes there and
  // fails here.
  if (dt->year < 1 || dt->day > days_in_month(dt->year, dt->month)) return kBad;
  dt->has_date = true;
  size_t i = pos + 10;
  unsigned char sep = at(s, i);
  if (sep != 'T' && sep != 't' && sep != ' ') return i;
  // scan_time can write some fields before it fails, so it works on a copy. After a space the text
  // may be a plain date followed by something else, such as a comment; then the date alone is
  // returned with dt free of time fields. After T or t a valid time is required.
  DateTime with_time = *dt;
  size_t t = scan_time(s, i + 1, &with_time);
  if (t == kBad) return sep == ' ' ? i : kBad;
  *dt = with_time;
  i = t;
  unsigned char z = at(s, i);
  if (z == 'Z' || z == 'z') {
    dt->has_offset = true;
    return i + 1;
  }
  if (z == '+' || z == '-') {
    int oh = 0, om = 0;
    if (!two_digits(s, i + 1, 0, 23, &oh) || at(s, i + 3) != ':' || !two_digits(s, i + 4, 0, 59, &om)) {
      return kBad;
    }
    dt->has_offset = true;
    // Minutes ahead of UTC, negative when behind: -07:30 gives -(7 * 60 + 30) = -450.
    dt->offset_minutes = (z == '-' ? -1 : 1) * (oh * 60 + om);
    return i + 6;
  }
  return i;
}

// Decimal, hexadecimal, octal or binary integer, or a float, at pos.
bool scan_number(std::string_view s, size_t pos, ScalarToken* out) {
  size_t i = pos;
  // The prefix is looked for before a sign is skipped, so signed numbers do not take this branch:
  // for +0x10 the scan ends after the 0.
  if (at(s, i) == '0' && (at(s, i + 1) == 'x' || at(s, i + 1) == 'o' || at(s, i + 1) == 'b')) {
    int base = s[i + 1] == 'x' ? 16 : s[i + 1] == 'o' ? 8 : 2;
    size_t end = scan_digits(s, i + 2, base);
    if (end == kBad) return false;
    uint64_t value = 0;
    for (size_t k = i + 2; k < end; ++k) {
      if (s[k] == '_') continue;
      uint64_t d = static_cast<uint64_t>(ascii_hex_value(static_cast<unsigned char>(s[k])));
      // Tests value * base + d against INT64_MAX without computing it, as the product could wrap.
      // 0x7fffffffffffffff passes; for 0x8000000000000000 the last step compares
      // 0x0800000000000000 with the smaller 0x07ffffffffffffff and fails.
      if (value > (static_cast<uint64_t>(INT64_MAX) - d) / static_cast<uint64_t>(base)) return false;
      value = value * static_cast<uint64_t>(base) + d;
    }
    out->kind = Kind::Integer;
    out->integer = static_cast<int64_t>(value);
    out->end = end;
    return true;
  }
  if (at(s, i) == '+' || at(s, i) == '-') ++i;
  // A leading zero stands alone: for 012 the scan ends after the 0 and the caller meets the 1.
  if (at(s, i) == '0') {
    ++i;
  } else if (at(s, i) >= '1' && at(s, i) <= '9') {
    i = scan_digits(s, i, 10);
  } else {
    return false;
  }
  bool is_float = false;
  bool negative_exponent = false;
  if (at(s, i) == '.') {
    // The point needs a digit on both sides, so 1. and .5 both fail.
    i = scan_digits(s, i + 1, 10);
    if (i == kBad) return false;
    is_float = true;
  }
  if (at(s, i) == 'e' || at(s, i) == 'E') {
    ++i;
    if (at(s, i) == '+' || at(s, i) == '-') {
      negative_exponent = s[i] == '-';
      ++i;
    }
    i = scan_digits(s, i, 10);
    if (i == kBad) return false;
    is_float = true;
  }
  // std::from_chars takes neither underscores nor a leading plus, so the text is copied without
  // them. Tokens under 128 bytes use the stack buffer; longer ones go to owned, whose size is an
  // upper bound for the copy.
  char buffer[128];
  std::string owned;
  char* digits = buffer;
  size_t length = 0;
  if (i - pos >= sizeof(buffer)) {
    owned.resize(i - pos);
    digits = owned.data();
  }
  for (size_t k = pos; k < i; ++k) {
    if (s[k] != '_' && !(k == pos && s[k] == '+')) digits[length++] = s[k];
  }
  out->end = i;
  if (!is_float) {
    // The minus sign is part of the copied text, so -9223372036854775808 is accepted, while
    // 9223372036854775808 overflows and is refused.
    auto [ptr, ec] = std::from_chars(digits, digits + length, out->integer);
    if (ec != std::errc() || ptr != digits + length) return false;
    out->kind = Kind::Integer;
    return true;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(digits, digits + length, value);
  if (ec == std::errc::result_out_of_range) {
    bool negative = digits[0] == '-';
    value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  } else if (ec != std::errc() || ptr != digits + length) {
    return false;
  }
  out->kind = Kind::Float;
  out->floating = value;
  return true;
}

// pos may equal s.size(), which matches no word; beyond it substr throws.
bool starts_with(std::string_view s, size_t pos, std::string_view word) {
  return s.substr(pos, word.size()) == word;
}

}  // namespace

bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (end - p >= 8 && !has_high_byte(load_word(reinterpret_cast<const char*>(p)))) {
      p += 8;
      continue;
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t code;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 and above would exceed U+10FFFF,
    // so these are refused at the lead byte. A stray continuation byte fails here too.
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
      code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xc0) != 0x80) return false;
      code = (code << 6) | (p[k] & 0x3f);
    }
    // Refuses forms longer than needed, surrogates and values past the Unicode range. E0 80 80,
    // for instance, yields 0, which is below 0x800.
    if ((extra == 2 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10ffff))) {
      return false;
    }
    p += extra + 1;
  }
  return true;
}

size_t scan_comment(std::string_view s, size_t pos) {
  size_t i = pos + 1;
  for (; i < s.size(); ++i) {
    i = skip_plain_words(s, i);
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    // CR is a line break only before LF; a lone one falls through to the control check and fails.
    if (c == '\n' || (c == '\r' && at(s, i + 1) == '\n')) return i;
    if (is_control(c)) return kBad;
  }
  // A comment may end with the text, unlike the strings below, which need their closing quote.
  return i;
}

// has_escape tells the caller whether a backslash was met; without one, the value is the text
// between the quotes.
size_t scan_basic_string(std::string_view s, size_t pos, bool* has_escape) {
  *has_escape = false;
  for (size_t i = pos + 1; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kBasicStringStops[c]) {
      ++i;
      continue;
    }
    if (c == '"') return i + 1;
    if (c == '\\') {
      *has_escape = true;
      i = scan_escape(s, i);
      if (i == kBad) return kBad;
      continue;
    }
    if (is_control(c)) return kBad;
    ++i;
  }
  return kBad;
}

size_t scan_literal_string(std::string_view s, size_t pos) {
  for (size_t i = pos + 1; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kLiteralStringStops[c]) continue;
    if (c == '\'') return i + 1;
    if (is_control(c)) return kBad;
  }
  return kBad;
}

size_t scan_multiline_basic_string(std::string_view s, size_t pos) {
  for (size_t i = pos + 3; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      bool closes = false;
      size_t end = scan_closing_run(s, i, '"', &closes);
      if (closes || end == kBad) return end;
      i = end;
    } else if (c == '\\') {
      unsigned char next = at(s, i + 1);
      // A blank or line break after the backslash selects the continuation, which insists on a
      // line break: a backslash, a space and then x is an error.
      i = (next == ' ' || next == '\t' || next == '\n' || next == '\r') ? scan_line_continuation(s, i)
                                                                          : scan_escape(s, i);
      if (i == kBad) return kBad;
    } else if (c == '\n') {
      ++i;
    } else if (c == '\r' && at(s, i + 1) == '\n') {
      i += 2;
    } else if (is_control(c)) {
      return kBad;
    } else {
      ++i;
    }
  }
  return kBad;
}

size_t scan_multiline_literal_string(std::string_view s, size_t pos) {
  for (size_t i = pos + 3; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\'') {
      bool closes = false;
      size_t end = scan_closing_run(s, i, '\'', &closes);
      if (closes || end == kBad) return end;
      i = end;
    } else if (c == '\n') {
      ++i;
    } else if (c == '\r' && at(s, i + 1) == '\n') {
      i += 2;
    } else if (is_control(c)) {
      return kBad;
    } else {
      ++i;
    }
  }
  return kBad;
}

// token must have passed one of the string scanners. The end positions and escapes below are used
// unchecked for that reason.
std::string decode_string(std::string_view token) {
  bool multiline = token.size() >= 6 && (token.starts_with("\"\"\"") || token.starts_with("'''"));
  bool literal = token[0] == '\'';
  std::string_view body = multiline ? token.substr(3, token.size() - 6) : token.substr(1, token.size() - 2);
  if (multiline) {
    // One line break directly after the opening quotes is not part of the value; a second one is.
    if (body.starts_with("\r\n")) {
      body.remove_prefix(2);
    } else if (body.starts_with("\n")) {
      body.remove_prefix(1);
    }
  }
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    // Plain runs are copied whole; only CR and escapes need a look.
    size_t run = i;
    while (run < body.size() && body[run] != '\r' && (literal || body[run] != '\\')) ++run;
    out.append(body, i, run - i);
    i = run;
    if (i == body.size()) break;
    char c = body[i];
    // CRLF becomes LF, in literal strings too, so the value does not depend on the line endings of
    // the text.
    if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
      out.push_back('\n');
      i += 2;
      continue;
    }
    if (c != '\\' || literal) {
      out.push_back(c);
      ++i;
      continue;
    }
    char e = body[i + 1];
    switch (e) {
      case 'b': out.push_back('\b'); i += 2; break;
      case 't': out.push_back('\t'); i += 2; break;
      case 'n': out.push_back('\n'); i += 2; break;
      case 'f': out.push_back('\f'); i += 2; break;
      case 'r': out.push_back('\r'); i += 2; break;
      case '"': out.push_back('"'); i += 2; break;
      case '\\': out.push_back('\\'); i += 2; break;
      case 'u':
      case 'U': {
        uint32_t code = 0;
        i = scan_unicode_escape(body, i, &code);
        append_utf8(out, code);
        break;
      }
      default:
        // A backslash before a blank or line break is valid in multi-line strings only. It adds
        // nothing to out.
        i = scan_line_continuation(body, i);
        break;
    }
  }
  return out;
}

bool scan_scalar(std::string_view s, size_t pos, ScalarToken* out) {
  unsigned char c = at(s, pos);
  if (c == 't' || c == 'f') {
    std::string_view word = c == 't' ? "true" : "false";
    // Just the word itself is compared: truex matches with end after the e, and the caller sees
    // the x.
    if (!starts_with(s, pos, word)) return false;
    out->kind = Kind::Boolean;
    out->integer = c == 't';
    out->end = pos + word.size();
    return true;
  }
  size_t sign = (c == '+' || c == '-') ? 1 : 0;
  if (starts_with(s, pos + sign, "inf") || starts_with(s, pos + sign, "nan")) {
    out->kind = Kind::Float;
    bool nan = s[pos + sign] == 'n';
    out->floating = nan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    if (c == '-') out->floating = -out->floating;
    out->end = pos + sign + 3;
    return true;
  }
  DateTime dt;
  bool matched = false;
  size_t end = scan_datetime(s, pos, &dt, &matched);
  if (matched) {
    if (end == kBad) return false;
    out->end = end;
    out->kind = !dt.has_date ? Kind::LocalTime
                : !dt.has_time ? Kind::LocalDate
                : dt.has_offset ? Kind::OffsetDateTime
                                : Kind::LocalDateTime;
    return true;
  }
  return scan_number(s, pos, out);
}

// The scan result is ignored because the token was accepted before. scan_scalar keeps its kind and
// end but not its fields, so they are read again here.
DateTime decode_datetime(std::string_view token) {
  DateTime dt;
  bool matched = false;
  scan_datetime(token, 0, &dt, &matched);
  return dt;
}

}  // namespace lumivane::toml::detail
