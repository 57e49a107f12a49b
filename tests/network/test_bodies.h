// Bodies the network tests hand to the mock relay.
#pragma once

#include <zstd.h>

#include <string>

#include "support/base64.h"
#include "support/json.h"

namespace lumivane::testing {

inline std::string zstd_packed(const std::string& text) {
  std::string packed(ZSTD_compressBound(text.size()), '\0');
  packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
  return packed;
}

// A route answering `text` zstd-coded.
inline Json zstd_route(const std::string& text) {
  return Json{{"body_b64", base64_encode(zstd_packed(text))}, {"headers", {{"Content-Encoding", "zstd"}}}};
}

// A JSON string text of exactly `size` bytes.
inline std::string json_text_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

}  // namespace lumivane::testing
