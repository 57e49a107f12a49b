// ASCII character classes and trimming, the same in every locale (unlike
// <cctype>). The classes take an int so that a parser's end marker (-1) and
// bytes above 0x7F, signed or not, are simply outside every class.
#pragma once

#include <string_view>

namespace lumivane {

// The white space of the C locale's isspace.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\v\f\r";

constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(int c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr bool is_ascii_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a hexadecimal digit of either case; -1 for anything else.
constexpr int ascii_hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Non-empty and nothing but the digits 0-9.
constexpr bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// `text` without the characters of `set` at either end.
constexpr std::string_view trim_ascii(std::string_view text, std::string_view set = kAsciiWhiteSpace) {
  const std::size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace lumivane
