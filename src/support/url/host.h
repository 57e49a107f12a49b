// Host parsing and serialisation as the URL Standard defines them.
//
//   parse_host(input, is_opaque) -> Result<std::string>
//       `input` is the raw host text of a URL (still percent-encoded).
//       "[...]" is read as an IPv6 address; otherwise, for a special scheme
//       (is_opaque == false) the text is percent-decoded, mapped to ASCII
//       through IDNA (libidn2, non-transitional) and read as an IPv4 address
//       when it ends in a number; for other schemes (is_opaque == true) it is
//       checked for forbidden characters and percent-encoded as is.
//       Gives the serialised host ("[::1]", "127.0.0.1", "xn--bcher-kva.de",
//       "example.com") or a failure.
//   domain_to_ascii(domain) -> Result<std::string>
//       The IDNA step alone on UTF-8 text, label by label: an ASCII label
//       without "xn--" is only lower-cased; any other label goes through
//       libidn2 (non-transitional mapping, then validity checks).
//
// Known difference from browsers: libidn2 applies IDNA2008 validity to the
// labels it sees, so a few hosts that browsers accept fail here: emoji and
// symbol labels, ASCII punctuation such as "=" or "$" inside a non-ASCII
// label, a hyphen at the start or end or "--" at positions 3-4 of a
// non-ASCII label, and non-ASCII labels longer than 63 bytes once encoded.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane::url {

Result<std::string> parse_host(std::string_view input, bool is_opaque);
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace lumivane::url
