#include "core/crypto/hkdf.hpp"

#include "core/crypto/openssl_handles.hpp"
#include "core/crypto/secure_buffer.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>

// Built on HMAC rather than OpenSSL's HKDF KDF: that one caps `info` at 1024 bytes,
// while callers may pass any text as info.
namespace quellmar::crypto {
namespace {

constexpr std::size_t kHashBytes = 32;
using Block = std::array<std::uint8_t, kHashBytes>;

// A fresh HMAC-SHA-256 context keyed with `key`.
MacCtxPtr keyed_hmac(EVP_MAC* mac, std::span<const std::uint8_t> key) noexcept {
  MacCtxPtr ctx(EVP_MAC_CTX_new(mac));
  if (!ctx) return nullptr;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  static constexpr std::uint8_t kNoKey = 0;
  const std::uint8_t* key_data = key.empty() ? &kNoKey : key.data();
  if (EVP_MAC_init(ctx.get(), key_data, key.size(), params) != 1) return nullptr;
  return ctx;
}

bool finish(EVP_MAC_CTX* ctx, Block& out) noexcept {
  std::size_t written = 0;
  return EVP_MAC_final(ctx, out.data(), &written, out.size()) == 1 && written == kHashBytes;
}

bool derive(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
            std::span<const std::uint8_t> info, std::span<std::uint8_t> out) noexcept {
  const MacPtr mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
  if (!mac) return false;

  // Extract: PRK = HMAC(salt, IKM). HMAC pads a short key with zeros, so the
  // empty salt and 32 zero bytes give the same PRK.
  Block prk{};
  const WipeOnExit wipe_prk(prk);
  {
    const MacCtxPtr extract = keyed_hmac(mac.get(), salt);
    if (!extract || EVP_MAC_update(extract.get(), ikm.data(), ikm.size()) != 1 || !finish(extract.get(), prk)) {
      return false;
    }
  }

  // Expand: T(i) = HMAC(PRK, T(i-1) | info | i); the keyed context is copied per block.
  const MacCtxPtr keyed = keyed_hmac(mac.get(), prk);
  if (!keyed) return false;
  Block block{};
  const WipeOnExit wipe_block(block);
  std::size_t done = 0;
  for (std::uint8_t counter = 1; done < out.size(); ++counter) {
    const MacCtxPtr step(EVP_MAC_CTX_dup(keyed.get()));
    if (!step) return false;
    if (counter > 1 && EVP_MAC_update(step.get(), block.data(), block.size()) != 1) return false;
    if (!info.empty() && EVP_MAC_update(step.get(), info.data(), info.size()) != 1) return false;
    if (EVP_MAC_update(step.get(), &counter, 1) != 1 || !finish(step.get(), block)) return false;
    const std::size_t take = std::min(kHashBytes, out.size() - done);
    std::copy_n(block.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += take;
  }
  return true;
}

}  // namespace

bool hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out) noexcept {
  if (out.size() > kHkdfSha256MaxOutput) return false;
  if (out.empty()) return true;
  if (derive(ikm, salt, info, out)) return true;
  OPENSSL_cleanse(out.data(), out.size());
  return false;
}

}  // namespace quellmar::crypto
