/*
 * Hashes one span with EVP_Digest and reports success only when the call succeeds and writes
 * exactly 32 bytes.
 */
#include "core/crypto/sha256.hpp"

#include <openssl/evp.h>

namespace quellmar::crypto {

bool sha256(std::span<const std::uint8_t> data, std::span<std::uint8_t, kSha256Bytes> digest) noexcept {
  unsigned int written = 0;
  const int ok = EVP_Digest(data.data(), data.size(), digest.data(), &written, EVP_sha256(), nullptr);
  return ok == 1 && written == kSha256Bytes;
}

}  // namespace quellmar::crypto
