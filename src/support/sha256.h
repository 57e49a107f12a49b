// SHA-256 (OpenSSL libcrypto): one-shot digests, an incremental hasher, and
// the lower-case hexadecimal form used for fingerprints and link hashes.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lumivane {

using Sha256Digest = std::array<unsigned char, 32>;

// Incremental hashing, so a prefix and a large buffer need no concatenation.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  Sha256& update(std::string_view bytes);
  // Ends the hash; the object must not be updated afterwards.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

Sha256Digest sha256(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Lower-case hexadecimal, most significant digit of each byte first.
std::string to_lower_hex(std::span<const unsigned char> bytes);

}  // namespace lumivane
