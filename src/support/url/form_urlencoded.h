// application/x-www-form-urlencoded, as URLSearchParams reads and writes it.
//
//   QueryPairs                 the name/value pairs in their order; duplicate
//                              names stay visible (nothing is merged).
//   parse_form_urlencoded(q)   splits on "&" (empty pieces skipped), each piece
//                              at its first "=" (no "=": empty value), turns "+"
//                              into a space and percent-decodes; invalid UTF-8
//                              after decoding becomes U+FFFD, so every name
//                              and value is valid UTF-8.
//   serialize_form_urlencoded(pairs)
//                              "name=value&..." with a space as "+" and every
//                              other byte outside [*-._0-9A-Za-z] as %XX.
//   query_pairs(url)           the pairs of url.query (none without a query).
//   set_query_pairs(url, pairs)
//                              writes the pairs back as URLSearchParams does:
//                              no pairs removes the query altogether.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/url/url.h"

namespace lumivane::url {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

QueryPairs parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const QueryPairs& pairs);

QueryPairs query_pairs(const Url& url);
void set_query_pairs(Url& url, const QueryPairs& pairs);

}  // namespace lumivane::url
