/*
 * Reads minisign public keys and checks signature files against them, with libsodium doing the
 * cryptography. Both inputs are base64 around a small text file whose key and signature lines are
 * base64 again, hence the two rounds of decoding. verify_minisign checks form, algorithm and key
 * id first, then the signature over the data, then the one over the comment, and gives out the
 * comment only when all of them hold.
 */
#include "shell/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/ascii.h"
#include "support/base64.h"

namespace lumivane::shell {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, so the decoded file must outlive them. Empty lines in the middle
// are kept, which keeps the positions fixed, but a final newline adds none: "a\r\nb\n" gives "a"
// and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// sodium_init answers 1 when it has already run, so each entry point may call this again.
bool init_sodium() { return sodium_init() >= 0; }

}  // namespace

Result<std::string> decode_base64(std::string_view text) { return base64_decode(trim_ascii(text)); }

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view encoded) {
  if (!init_sodium()) return fail("signature library unavailable");
  auto file = decode_base64(encoded);
  if (!file) return fail("the update public key is not valid base64");
  std::vector<std::string_view> lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return fail("the update public key is not a minisign public key");
  }
  auto raw = decode_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
  // below.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
    return fail("the update public key is not a minisign public key");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, std::span<const unsigned char> data,
                                    std::string_view signature) {
  if (!init_sodium()) return fail("signature library unavailable");
  auto file = decode_base64(signature);
  if (!file) return fail("the update signature is not valid base64");
  std::vector<std::string_view> lines = lines_of(*file);
  // Four lines in fixed order: untrusted comment, data signature, trusted comment, signature over
  // that comment.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("the update signature is malformed");
  }
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the last line is a bare
  // signature of 64.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return fail("the update signature is malformed");
  }
  std::string_view algorithm(sig->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail("the update signature uses an unknown algorithm");
  // A matching id proves nothing by itself; a differing one gives a clearer message than a failed
  // signature would.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) {
    return fail("the update was signed with another key");
  }
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int verified = 0;
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // "ED" signs the 64-byte BLAKE2b hash of the data, "Ed" the data itself, so the two are not
    // interchangeable.
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig_bytes, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return fail("the update signature does not match");

  // The trusted comment is signed together with the data's signature.
  std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix or
  // line ending; a comment of 10 bytes makes 74. A comment taken from another signature therefore
  // fails.
  std::string signed_comment(reinterpret_cast<const char*>(sig_bytes), crypto_sign_BYTES);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail("the update signature's trusted comment does not match");
  }
  return std::string(comment);
}

}  // namespace lumivane::shell
