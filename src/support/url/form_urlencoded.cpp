/*
 * Converts between query text and name/value pairs, and applies both directions to a Url. Parsing
 * splits the text first and decodes afterwards, so an encoded & or = stays inside its name or
 * value.
 */
#include "support/url/form_urlencoded.h"

#include "support/url/percent_encoding.h"

namespace lumivane::url {
namespace {

// Plus signs are replaced before percent-decoding, so an encoded plus survives: a+b%2Bc becomes "a
// b+c".
std::string decode_component(std::string_view text) {
  if (text.find_first_of("+%") == std::string_view::npos) return utf8_decode_lossy(text);
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  return utf8_decode_lossy(percent_decode(plus_as_space));
}

void append_component(std::string& out, std::string_view text) {
  // The encoder sees well-formed text only, as a browser's strings are.
  std::string decoded;
  // rest may point into decoded, which therefore has to outlive the loop.
  std::string_view rest = text;
  if (!is_valid_utf8(text)) rest = decoded = utf8_decode_lossy(text);
  while (true) {
    std::size_t space = rest.find(' ');
    append_percent_encoded(out, rest.substr(0, space), PercentEncodeSet::kFormUrlencoded);
    if (space == std::string_view::npos) break;
    out += '+';
    rest.remove_prefix(space + 1);
  }
}

}  // namespace

QueryPairs parse_form_urlencoded(std::string_view input) {
  QueryPairs pairs;
  std::size_t start = 0;
  // When the last piece ends at input.size(), start becomes one more and the loop ends.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      pairs.emplace_back(decode_component(name), decode_component(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string serialize_form_urlencoded(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    append_component(out, name);
    out += '=';
    append_component(out, value);
  }
  return out;
}

QueryPairs query_pairs(const Url& url) {
  if (!url.query) return {};
  return parse_form_urlencoded(*url.query);
}

void set_query_pairs(Url& url, const QueryPairs& pairs) {
  std::string serialized = serialize_form_urlencoded(pairs);
  // Empty text means no pairs: even a pair of two empty strings is written as "=".
  if (serialized.empty()) {
    url.query.reset();
    strip_trailing_spaces_from_opaque_path(url);
  } else {
    url.query = std::move(serialized);
  }
}

}  // namespace lumivane::url
