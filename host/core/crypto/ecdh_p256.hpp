#pragma once
// ECDH on NIST P-256 with SEC1 point encodings.

#include "core/crypto/openssl_handles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quellmar::crypto {

inline constexpr std::size_t kP256ScalarBytes = 32;
inline constexpr std::size_t kP256UncompressedBytes = 65;
inline constexpr std::size_t kP256CompressedBytes = 33;
inline constexpr std::size_t kP256SharedBytes = 32;

// A validated point of P-256: on the curve and not the identity.
class P256Point {
public:
  explicit P256Point(EcPointPtr point) noexcept : point_(std::move(point)) {}
  const EC_POINT* get() const noexcept { return point_.get(); }

private:
  EcPointPtr point_;
};

// Reads an uncompressed (65 bytes, 0x04 ...) or compressed (33 bytes, 0x02/0x03 ...)
// SEC1 point. Any other length or prefix, an off-curve point and the identity give
// nothing.
[[nodiscard]] std::optional<P256Point> p256_decode_point(std::span<const std::uint8_t> encoded);

// Draws a scalar from the OS source, redrawing while it is 0 or not below the
// group order. False only if the source fails.
[[nodiscard]] bool p256_random_scalar(std::span<std::uint8_t, kP256ScalarBytes> scalar) noexcept;

// scalar * G as an uncompressed SEC1 point. The scalar is big-endian and must lie
// in [1, n).
[[nodiscard]] bool p256_public_key(std::span<const std::uint8_t, kP256ScalarBytes> scalar,
                                   std::span<std::uint8_t, kP256UncompressedBytes> public_key);

// The x-coordinate of scalar * peer, big-endian. The scalar (big-endian, leading
// zero bytes allowed) must lie in [1, n). `shared` is zeroed on failure.
[[nodiscard]] bool p256_shared_secret(std::span<const std::uint8_t> scalar, const P256Point& peer,
                                      std::span<std::uint8_t, kP256SharedBytes> shared);

}  // namespace quellmar::crypto
