#pragma once
// The hot primitives, in a portable and (when the CPU has it) an AVX2 form. Both give
// bit-identical results, so the KEM picks one at run time and tests can force either.
//
// AVX2 translation units see only this header and params.hpp: an inline function compiled
// with -mavx2 could otherwise be merged by the linker into the portable path.

#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

struct Backend {
  // Keccak-f[1600] for the single sponges (hashes of keys and ciphertexts, seed expansion).
  void (*keccak_f1600)(std::uint64_t state[25]) noexcept;
  // Forward NTT followed by a Barrett reduction of every coefficient.
  void (*poly_ntt)(Poly& r);
  // Inverse NTT; the result carries the Montgomery factor 2^16.
  void (*poly_invntt_tomont)(Poly& r);
  // r = sum of a[i] * b[i] in the NTT domain, Barrett-reduced.
  void (*polyvec_basemul_acc)(Poly& r, const PolyVec& a, const PolyVec& b);
  // The matrix A (or its transpose) from the 32-byte public seed.
  void (*gen_matrix)(PolyVec a[kK], const std::uint8_t seed[kSymBytes], bool transposed);
  // r[i] = CBD_2(SHAKE-256(seed ‖ nonce + i)) for i < count.
  void (*getnoise)(Poly* const r[], unsigned count, const std::uint8_t seed[kSymBytes], std::uint8_t nonce);
};

extern const Backend kPortableBackend;
extern const Backend kAvx2Backend;  // valid only when the CPU supports AVX2, BMI1 and BMI2

}  // namespace quellmar::kem::detail
