// Makes minisign key files and signatures for tests (libsodium, like the tool).
#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

#include "support/base64.h"

namespace lumivane::shell::testing {

// One key pair with its key id. The signing methods go through detached() and wrap its raw bytes
// in minisign's text form, and the outermost layer is base64 again, as the settings and manifests
// carry it.
struct Signer {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  // Eight bytes, chosen freely and not derived from the key, so two signers can share an id and
  // still have different keys.
  std::string key_id;

  explicit Signer(std::string_view id = "\x01\x02\x03\x04\x05\x06\x07\x08") : key_id(id) {
    // sodium_init gives 1 when it has already run, so creating several signers is fine; only a
    // negative result is a failure.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk.data(), sk.data());
  }

  // The setting form: base64 of the whole public-key file.
  std::string public_key_setting() const {
    // With an 8-byte id this is 2 + 8 + 32 = 42 bytes.
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk.data()), pk.size());
    return base64_encode("untrusted comment: minisign public key\n" + base64_encode(raw) + "\n");
  }

  // The raw 64-byte Ed25519 signature, without any header.
  std::string detached(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }

  // base64 of a signature file; `prehashed` picks "ED" over legacy "Ed".
  std::string sign(std::string_view data, bool prehashed = true, std::string_view trusted = "timestamp:1\tfile:pkg",
                   std::string_view signed_trusted = {}) const {
    std::string sig;
    if (prehashed) {
      // Prehashed mode signs the 64-byte unkeyed BLAKE2b digest, not the data itself.
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      sig = detached(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    } else {
      sig = detached(data);
    }
    // The second signature covers the first one and the trusted comment. `signed_trusted` lets it
    // cover another comment than the one written below, which imitates a comment changed after
    // signing.
    std::string global = detached(sig + std::string(signed_trusted.empty() ? trusted : signed_trusted));
    // Four lines: untrusted comment, 2 + 8 + 64 bytes in base64, trusted comment, second
    // signature.
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       base64_encode(std::string(prehashed ? "ED" : "Ed") + key_id + sig) + "\n" +
                       "trusted comment: " + std::string(trusted) + "\n" + base64_encode(global) + "\n";
    return base64_encode(file);
  }

  // An update package's signature, its version bound into the trusted comment.
  std::string sign_release(std::string_view data, std::string_view version) const {
    return sign(data, true, "timestamp:1\tfile:pkg\tversion:" + std::string(version));
  }
};

}  // namespace lumivane::shell::testing
