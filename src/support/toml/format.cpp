/*
 * Turns keys and values into TOML text. format_string does the quoting, both for string values and
 * for keys that format_key finds can't stand bare, and format_dotted_key joins the results. The
 * Scalar factories store finished text, so a number's spelling is settled when the scalar is made.
 */
#include "support/toml/format.h"

#include <charconv>
#include <cmath>

#include "support/toml/document.h"
#include "support/toml/scalar.h"

namespace lumivane::toml {
namespace detail {

std::string format_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as below 0x20 and get escaped.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char hex[] = "0123456789ABCDEF";
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string format_key(std::string_view key) {
  bool bare = !key.empty();
  for (unsigned char c : key) bare = bare && is_bare_key_char(c);
  return bare ? std::string(key) : format_string(key);
}

std::string format_dotted_key(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    // Emptiness can stand for "first key" because format_key never returns empty text: an empty
    // key gives two quotes.
    if (!out.empty()) out.push_back('.');
    out += format_key(key);
  }
  return out;
}

}  // namespace detail

Scalar Scalar::string(std::string_view text) { return Scalar(detail::format_string(text)); }

Scalar Scalar::integer(int64_t value) { return Scalar(std::to_string(value)); }

Scalar Scalar::boolean(bool value) { return Scalar(value ? "true" : "false"); }

Scalar Scalar::floating(double value) {
  if (std::isnan(value)) return Scalar("nan");
  if (std::isinf(value)) return Scalar(value < 0 ? "-inf" : "inf");
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  std::string text(buffer, end);
  // to_chars writes the shortest text that reads back as the same double, so 1.0 arrives as "1"
  // and needs ".0" to stay a float, while "1e+100" already shows its type.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return Scalar(std::move(text));
}

}  // namespace lumivane::toml
