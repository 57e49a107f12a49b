// Verification of minisign signatures (Ed25519; pre-hashed "ED" and legacy
// "Ed"), trusted comment included.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/result.h"

namespace lumivane::shell {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// `encoded`: standard base64 of a public-key file (comment line, key line).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view encoded);

// `signature`: standard base64 of a signature file. Answers the trusted
// comment once both the data's and the comment's signatures hold.
Result<std::string> verify_minisign(const MinisignPublicKey& key, std::span<const unsigned char> data,
                                    std::string_view signature);

// Standard base64 with padding; surrounding white space is ignored.
Result<std::string> decode_base64(std::string_view text);

}  // namespace lumivane::shell
