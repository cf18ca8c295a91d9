/*
 * Performs ECDH on P-256 using OpenSSL's EC primitives. Secret scalars are range-checked against
 * the group order by scalar_in_range, then loaded into a constant-time BIGNUM by secret_scalar.
 * Public-key and shared-secret computation both multiply with that scalar and encode the result as
 * an uncompressed SEC1 point. Each call builds its own group and BN_CTX, so calls share no state.
 * A peer point becomes a P256Point only after the curve and identity checks.
 */
#include "core/crypto/ecdh_p256.hpp"

#include "core/crypto/os_random.hpp"
#include "core/crypto/secure_buffer.hpp"

#include <openssl/crypto.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <array>

namespace quellmar::crypto {
namespace {

// Order n of the P-256 base point, big-endian.
constexpr std::array<std::uint8_t, kP256ScalarBytes> kOrder = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

// A new group object each call, released by EcGroupPtr.
EcGroupPtr p256_group() { return EcGroupPtr(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)); }

// 0 < scalar < n, for big-endian input of any length.
bool scalar_in_range(std::span<const std::uint8_t> scalar) noexcept {
  // Leading zero bytes are skipped so that any input length can be compared. Example: 00 00 01
  // leaves one digit, fewer than 32, so it is in range. All zeros leaves nothing and is rejected.
  std::size_t skip = 0;
  while (skip < scalar.size() && scalar[skip] == 0) ++skip;
  const auto digits = scalar.subspan(skip);
  if (digits.empty()) return false;
  if (digits.size() != kOrder.size()) return digits.size() < kOrder.size();
  // With 32 digits, the compare is strict: a value equal to the order gives false, so it is
  // rejected.
  return std::lexicographical_compare(digits.begin(), digits.end(), kOrder.begin(), kOrder.end());
}

BignumPtr secret_scalar(std::span<const std::uint8_t> scalar) {
  if (!scalar_in_range(scalar)) return nullptr;
  BignumPtr k(BN_secure_new());
  if (!k || BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), k.get()) == nullptr) return nullptr;
  // Marks the scalar so that the library takes its constant-time paths with it.
  BN_set_flags(k.get(), BN_FLG_CONSTTIME);
  return k;
}

bool encode_uncompressed(const EC_GROUP* group, const EC_POINT* point,
                         std::span<std::uint8_t, kP256UncompressedBytes> out, BN_CTX* ctx) {
  // point2oct returns the number of bytes written; anything other than the full 65 is a failure.
  return EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx) ==
         out.size();
}

}  // namespace

std::optional<P256Point> p256_decode_point(std::span<const std::uint8_t> encoded) {
  // Only the length and the prefix byte are checked here, before any library work.
  const bool uncompressed = encoded.size() == kP256UncompressedBytes && encoded[0] == 0x04;
  const bool compressed = encoded.size() == kP256CompressedBytes && (encoded[0] == 0x02 || encoded[0] == 0x03);
  if (!uncompressed && !compressed) return std::nullopt;

  const EcGroupPtr group = p256_group();
  const BnCtxPtr ctx(BN_CTX_new());
  if (!group || !ctx) return std::nullopt;
  EcPointPtr point(EC_POINT_new(group.get()));
  // oct2point refuses coordinates outside the field and points off the curve;
  // the explicit checks below keep that promise independent of library details.
  if (!point || EC_POINT_oct2point(group.get(), point.get(), encoded.data(), encoded.size(), ctx.get()) != 1 ||
      EC_POINT_is_at_infinity(group.get(), point.get()) == 1 ||
      EC_POINT_is_on_curve(group.get(), point.get(), ctx.get()) != 1) {
    return std::nullopt;
  }
  return P256Point(std::move(point));
}

bool p256_random_scalar(std::span<std::uint8_t, kP256ScalarBytes> scalar) noexcept {
  // Rejection keeps the scalar uniform in [1, n); a redraw happens with
  // probability about 2^-32.
  do {
    if (!os_random(scalar)) {
      // A failing source may have left partial random bytes, so they are wiped.
      OPENSSL_cleanse(scalar.data(), scalar.size());
      return false;
    }
  } while (!scalar_in_range(scalar));
  return true;
}

bool p256_public_key(std::span<const std::uint8_t, kP256ScalarBytes> scalar,
                     std::span<std::uint8_t, kP256UncompressedBytes> public_key) {
  const EcGroupPtr group = p256_group();
  const BnCtxPtr ctx(BN_CTX_new());
  const BignumPtr k = secret_scalar(scalar);
  if (!group || !ctx || !k) return false;
  const EcPointPtr point(EC_POINT_new(group.get()));
  // With only the generator scalar given, this computes k * G.
  return point && EC_POINT_mul(group.get(), point.get(), k.get(), nullptr, nullptr, ctx.get()) == 1 &&
         encode_uncompressed(group.get(), point.get(), public_key, ctx.get());
}

bool p256_shared_secret(std::span<const std::uint8_t> scalar, const P256Point& peer,
                        std::span<std::uint8_t, kP256SharedBytes> shared) {
  std::array<std::uint8_t, kP256UncompressedBytes> encoded{};
  // encoded holds the whole product point, and it is wiped on every return path.
  const WipeOnExit wipe_encoded(encoded);
  const EcGroupPtr group = p256_group();
  const BnCtxPtr ctx(BN_CTX_new());
  const BignumPtr k = secret_scalar(scalar);
  bool ok = group && ctx && k;
  if (ok) {
    const EcPointPtr product(EC_POINT_new(group.get()));
    // A null generator scalar makes this compute k * peer alone.
    ok = product && EC_POINT_mul(group.get(), product.get(), nullptr, peer.get(), k.get(), ctx.get()) == 1 &&
         EC_POINT_is_at_infinity(group.get(), product.get()) != 1 &&
         encode_uncompressed(group.get(), product.get(), encoded, ctx.get());
  }
  if (ok) {
    // Byte 0 is the 0x04 prefix; bytes 1 to 32 are the big-endian x-coordinate.
    std::copy_n(encoded.begin() + 1, kP256SharedBytes, shared.begin());
  } else {
    OPENSSL_cleanse(shared.data(), shared.size());
  }
  return ok;
}

}  // namespace quellmar::crypto
