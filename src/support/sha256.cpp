/*
 * Wraps a libcrypto digest context: the constructor starts it, update feeds it, finish reads it
 * out once, and a libcrypto failure aborts the process instead of reaching the caller as an error.
 */
#include "support/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace lumivane {

struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {
// The digest calls only fail when memory runs out; there is nothing sensible
// to continue with then.
void require(int ok) {
  if (ok != 1) std::abort();
}
}  // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  if (context_->ctx == nullptr) std::abort();
  require(EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr));
}

// Defaulted here, where Context is a complete type, because unique_ptr needs the full type to
// delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(std::string_view bytes) {
  // An empty view may carry a null pointer, so it skips libcrypto; the digest is the same either
  // way.
  if (!bytes.empty()) require(EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()));
  return *this;
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(context_->ctx, digest.data(), &length));
  if (length != digest.size()) std::abort();
  return digest;
}

Sha256Digest sha256(std::string_view bytes) { return Sha256().update(bytes).finish(); }

std::string sha256_hex(std::string_view bytes) { return to_lower_hex(sha256(bytes)); }

std::string to_lower_hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // The high nibble goes first: 0xa3 gives 'a' (index 10), then '3'.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

}  // namespace lumivane
