// Standard base64 (RFC 4648 alphabet, "=" padding) through OpenSSL.
// Decoding is strict: no white space, padding only at the end, length a
// multiple of four, unused bits zero.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane {

std::string base64_encode(std::string_view bytes);

// Fails with a short English diagnostic; callers show their own message.
Result<std::string> base64_decode(std::string_view text);

}  // namespace lumivane
