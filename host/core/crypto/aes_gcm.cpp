/*
 * Seals and opens data with OpenSSL's AES-256-GCM in one call each. The public functions check
 * buffer sizes and the length cap, then call seal or open. These set up a context through start,
 * feed the associated data before the payload in slices of at most 2^30 bytes, and finalize.
 * Sealing writes the tag right after the ciphertext. Opening hands the received tag to the context
 * before decrypting, so the final step can check it. On failure after the size check, the output
 * buffer is wiped with OPENSSL_cleanse.
 */
#include "core/crypto/aes_gcm.hpp"

#include "core/crypto/openssl_handles.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace quellmar::crypto {
namespace {

// EVP update calls take an int length; feed long inputs in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

const EVP_CIPHER* aes256_gcm() noexcept {
  // Fetched once: the algorithm object is immutable and shared by every call.
  static const CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  return cipher.get();
}

CipherCtxPtr start(bool encrypt, std::span<const std::uint8_t, kAesKeyBytes> key,
                   std::span<const std::uint8_t, kGcmNonceBytes> nonce) noexcept {
  const EVP_CIPHER* cipher = aes256_gcm();
  // A failed fetch leaves the shared cipher null, and every later start then fails too.
  if (cipher == nullptr) return nullptr;
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  // The default GCM nonce length is already 12 bytes.
  if (EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1) {
    return nullptr;
  }
  return ctx;
}

bool feed_aad(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad) noexcept {
  // Example: 3 * 2^30 bytes of associated data go in as three updates of 2^30. Each slice fits in
  // an int, whose largest value is 2^31 - 1.
  for (std::size_t at = 0; at < aad.size(); at += kSlice) {
    const int len = static_cast<int>(std::min(kSlice, aad.size() - at));
    int ignored = 0;
    // With a null output pointer the update is taken as associated data, so it must come before
    // any payload update.
    if (EVP_CipherUpdate(ctx, nullptr, &ignored, aad.data() + at, len) != 1) return false;
  }
  return true;
}

bool feed_data(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::uint8_t* out) noexcept {
  for (std::size_t at = 0; at < in.size(); at += kSlice) {
    const int len = static_cast<int>(std::min(kSlice, in.size() - at));
    int written = 0;
    // GCM is a stream mode, so each update must emit exactly as many bytes as it took in; any
    // other count is a failure.
    if (EVP_CipherUpdate(ctx, out + at, &written, in.data() + at, len) != 1 || written != len) return false;
  }
  return true;
}

bool seal(std::span<const std::uint8_t, kAesKeyBytes> key, std::span<const std::uint8_t, kGcmNonceBytes> nonce,
          std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
          std::span<std::uint8_t> sealed) noexcept {
  const CipherCtxPtr ctx = start(true, key, nonce);
  if (!ctx || !feed_aad(ctx.get(), aad) || !feed_data(ctx.get(), plaintext, sealed.data())) return false;
  int tail = 0;
  // GCM finalization emits no further bytes (tail must be 0). The pointer given is the end of the
  // ciphertext, where the tag goes next.
  if (EVP_EncryptFinal_ex(ctx.get(), sealed.data() + plaintext.size(), &tail) != 1 || tail != 0) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes),
                             sealed.data() + plaintext.size()) == 1;
}

bool open(std::span<const std::uint8_t, kAesKeyBytes> key, std::span<const std::uint8_t, kGcmNonceBytes> nonce,
          std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed,
          std::span<std::uint8_t> plaintext) noexcept {
  // The caller has made sealed exactly plaintext.size() + 16 bytes, so the body and the tag never
  // overlap.
  const std::span<const std::uint8_t> body = sealed.first(plaintext.size());
  const std::span<const std::uint8_t> tag = sealed.last(kGcmTagBytes);
  const CipherCtxPtr ctx = start(false, key, nonce);
  if (!ctx) return false;
  // The expected tag must be set before the final step checks it. The control call takes a
  // non-const pointer, hence the const_cast.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes),
                          const_cast<std::uint8_t*>(tag.data())) != 1) {
    return false;
  }
  if (!feed_aad(ctx.get(), aad) || !feed_data(ctx.get(), body, plaintext.data())) return false;
  // The final step compares the computed tag with the received one in constant time.
  int tail = 0;
  // The pointer lies one past the plaintext; requiring tail == 0 means nothing is written there.
  return EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + plaintext.size(), &tail) == 1 && tail == 0;
}

}  // namespace

bool aes256_gcm_seal(std::span<const std::uint8_t, kAesKeyBytes> key,
                     std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> aad,
                     std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> sealed) noexcept {
  // A sealed buffer of the wrong size is rejected before anything is written, so it is left as it
  // was.
  if (sealed.size() != plaintext.size() + kGcmTagBytes) return false;
  if (plaintext.size() > kGcmMaxBytes || aad.size() > kGcmMaxBytes) {
    OPENSSL_cleanse(sealed.data(), sealed.size());
    return false;
  }
  if (seal(key, nonce, aad, plaintext, sealed)) return true;
  OPENSSL_cleanse(sealed.data(), sealed.size());
  return false;
}

bool aes256_gcm_open(std::span<const std::uint8_t, kAesKeyBytes> key,
                     std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> aad,
                     std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plaintext) noexcept {
  if (sealed.size() < kGcmTagBytes || plaintext.size() != sealed.size() - kGcmTagBytes) return false;
  // Short-circuit: open runs only when both lengths are within the 2^36-byte cap.
  const bool opened = plaintext.size() <= kGcmMaxBytes && aad.size() <= kGcmMaxBytes &&
                open(key, nonce, aad, sealed, plaintext);
  // An empty plaintext has nothing to wipe.
  if (!opened && !plaintext.empty()) OPENSSL_cleanse(plaintext.data(), plaintext.size());
  return opened;
}

}  // namespace quellmar::crypto
