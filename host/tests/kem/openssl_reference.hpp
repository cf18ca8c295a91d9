/*
 * Computes a digest of a byte span through OpenSSL's EVP interface, as an independent reference
 * for comparing hash outputs.
 */
#pragma once
// Independent SHA3/SHAKE results from OpenSSL, to check our own sponge and the rejection secret.

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace kem_test {

// Fixed-size digests write their natural length, so out_len must be at least that length, and any
// bytes past it stay zero; XOF digests such as SHAKE are squeezed to exactly out_len.
inline std::vector<std::uint8_t> openssl_digest(const EVP_MD* md, std::span<const std::uint8_t> in, std::size_t out_len) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::vector<std::uint8_t> out(out_len);
  unsigned int len = 0;
  const bool xof = (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0;
  // The chain stops at the first call that fails; the unique_ptr frees the context on the throw as
  // well.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 || EVP_DigestUpdate(ctx.get(), in.data(), in.size()) != 1 ||
      (xof ? EVP_DigestFinalXOF(ctx.get(), out.data(), out.size()) : EVP_DigestFinal_ex(ctx.get(), out.data(), &len)) != 1)
    throw std::runtime_error("OpenSSL digest failed");
  return out;
}

}  // namespace kem_test
