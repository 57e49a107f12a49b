/*
 * Turns bytes into base64 text and back, leaving the block conversion to OpenSSL. Decoding first
 * checks length, alphabet and unused bits itself, because EVP_DecodeBlock tolerates white space
 * around the text and does not judge the dropped bits.
 */
#include "support/base64.h"

#include <openssl/evp.h>

namespace lumivane {

namespace {

int alphabet_index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Each started group of 3 bytes takes 4 characters: 4 bytes give 4 * (6 / 3) = 8. The NUL that
  // EVP_EncodeBlock appends lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return fail("base64 length is not a multiple of 4");
  if (text.empty()) return std::string();
  std::size_t padding = 0;
  if (text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
  // An "=" before the padding fails here, so "====" is refused and the index taken below cannot be
  // negative.
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (alphabet_index(text[i]) < 0) return fail("invalid base64 character");
  }
  // Bits that the padding drops must be zero, or two texts decode alike.
  int last = alphabet_index(text[text.size() - padding - 1]);
  // "TQ==" passes because Q is 16, whose low four bits are zero; "TR==" fails because R is 17.
  if ((padding == 1 && (last & 0x03) != 0) || (padding == 2 && (last & 0x0f) != 0)) {
    return fail("non-canonical base64 padding bits");
  }
  std::string out(text.size() / 4 * 3, '\0');
  int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (written < 0) return fail("invalid base64");
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" yields 3, and taking off 2 leaves "M".
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

}  // namespace lumivane
