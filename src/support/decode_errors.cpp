/*
 * Builds the wording of decoding errors from a JSON value or a name and from what was expected.
 * The public functions only assemble and return text: a wrong type goes through describe, which
 * renders the value found, while unknown variants and fields share one_of for the list of accepted
 * names. There is no shared state, so calls are independent of each other.
 */
#include "support/decode_errors.h"

#include <cstdio>

namespace lumivane::decode {
namespace {

// Escapes like a debug rendering of the text: quotes, backslashes and
// control characters; everything else as it is.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double value) {
  // Shortest form that reads back, with a decimal point like "1.0".
  std::string text = Json(value).dump();
  // The "n" in the set catches "null", which the JSON writer gives for NaN and infinities, so no
  // ".0" is put after it. An exponent form such as "1e+20" is left alone as well.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// The wording depends on the count: one name gives `a`, two give `a` or `b`, three give one of
// `a`, `b`, `c`. An empty list gives an empty text.
std::string one_of(std::initializer_list<std::string_view> names) {
  std::string out;
  const std::size_t n = names.size();
  if (n > 2) out = "one of ";
  std::size_t i = 0;
  for (std::string_view name : names) {
    if (i > 0) out += n == 2 ? " or " : ", ";
    out += '`';
    out += name;
    out += '`';
    ++i;
  }
  return out;
}

}  // namespace

// Scalars are shown with their value, containers by their kind alone, so a large array or object
// does not swell the message.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Unsigned values have their own case because those above the signed 64-bit maximum would come
    // out negative if read as int64.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "null";
  }
  return "null";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> expected) {
  return "unknown variant `" + std::string(name) + "`, expected " + one_of(expected);
}

std::string unknown_field(std::string_view name, std::initializer_list<std::string_view> expected) {
  return "unknown field `" + std::string(name) + "`, expected " + one_of(expected);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }

}  // namespace lumivane::decode
