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
//       The IDNA step alone on UTF-8 text: an ASCII domain without "xn--"
//       labels is only lower-cased; anything else goes through libidn2.
//
// Known difference from browsers: libidn2 applies IDNA2008 validity, so a few
// hosts that browsers accept (emoji labels, labels starting or ending with a
// hyphen next to non-ASCII text, over-long internationalised labels) fail here.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane::url {

Result<std::string> parse_host(std::string_view input, bool is_opaque);
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace lumivane::url
