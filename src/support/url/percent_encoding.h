// Percent-encoding as the URL Standard defines it.
//
//   PercentEncodeSet        which bytes a component escapes (kC0Control,
//                           kFragment, kQuery, kSpecialQuery, kPath, kUserinfo,
//                           kComponent, kFormUrlencoded).
//   percent_encode(text, set)
//                           escapes every byte of `text` in `set` as %XX
//                           (upper-case hex). Non-ASCII bytes are always in the
//                           set, so UTF-8 text comes out as its UTF-8 escapes.
//   percent_decode(text)    replaces each %XX (hex, either case) by its byte;
//                           a "%" without two hex digits stays as it is. The
//                           result is bytes and may be invalid UTF-8.
//   utf8_decode_lossy(bytes)
//                           the Encoding Standard's UTF-8 decode without BOM
//                           handling: each invalid sequence becomes U+FFFD.
//   is_valid_utf8(bytes)    true when `bytes` is well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace lumivane::url {

enum class PercentEncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

void append_percent_encoded(std::string& out, std::string_view text, PercentEncodeSet set);
std::string percent_encode(std::string_view text, PercentEncodeSet set);
std::string percent_decode(std::string_view text);

bool is_valid_utf8(std::string_view bytes);
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace lumivane::url
