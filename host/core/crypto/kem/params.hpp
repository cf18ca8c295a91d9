#pragma once
// Sizes of the Kyber768 / ML-KEM-768 parameter set (module rank 3).

#include <cstddef>
#include <cstdint>

namespace quellmar::kem::detail {

inline constexpr int kN = 256;
inline constexpr int kQ = 3329;
inline constexpr int kK = 3;  // module rank; also the byte appended to d by the final key generation

inline constexpr std::size_t kSymBytes = 32;
inline constexpr std::size_t kPolyBytes = 384;                      // 256 coefficients of 12 bits
inline constexpr std::size_t kPolyVecBytes = kK * kPolyBytes;       // 1152
inline constexpr std::size_t kPolyCompressedBytes = 128;            // d = 4
inline constexpr std::size_t kPolyVecCompressedBytes = kK * 320;    // d = 10
inline constexpr std::size_t kIndcpaPublicKeyBytes = kPolyVecBytes + kSymBytes;               // 1184
inline constexpr std::size_t kIndcpaSecretKeyBytes = kPolyVecBytes;                           // 1152
inline constexpr std::size_t kIndcpaBytes = kPolyVecCompressedBytes + kPolyCompressedBytes;   // 1088

// Offsets inside the 2400-byte secret key: s ‖ pk ‖ H(pk) ‖ z.
inline constexpr std::size_t kSkPublicKeyOffset = kIndcpaSecretKeyBytes;
inline constexpr std::size_t kSkHashOffset = kSkPublicKeyOffset + kIndcpaPublicKeyBytes;
inline constexpr std::size_t kSkZOffset = kSkHashOffset + kSymBytes;
inline constexpr std::size_t kSecretKeyTotal = kSkZOffset + kSymBytes;

// Polynomials are aligned so that the vector code can use aligned loads.
struct alignas(32) Poly {
  std::int16_t coeffs[kN];
};

struct PolyVec {
  Poly vec[kK];
};

}  // namespace quellmar::kem::detail
