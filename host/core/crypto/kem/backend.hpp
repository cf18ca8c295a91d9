#pragma once
// The hot primitives, in a portable and (when the CPU has it) an AVX2 form. Both give
// bit-identical results, so the KEM picks one at run time and tests can force either.
//
// AVX2 translation units see only this header and params.hpp: an inline function compiled
// with -mavx2 could otherwise be merged by the linker into the portable path.

#include <cstddef>
#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

// A 32-byte hash of a ‖ b computed while sampling, so that a vector implementation can run its
// permutations in lanes the sampling leaves free. domain 0x06 is SHA3, 0x1f is SHAKE.
struct SideHash {
  const std::uint8_t* a;
  std::size_t a_len;
  const std::uint8_t* b;
  std::size_t b_len;
  unsigned rate;
  std::uint8_t domain;
  std::uint8_t* out;  // 32 bytes
};

// Everything one step of the scheme draws from its XOFs at once; unused parts are left null.
struct SamplingJob {
  PolyVec* matrix = nullptr;  // kK rows; A, or its transpose when transposed is set
  const std::uint8_t* matrix_seed = nullptr;
  bool transposed = false;
  Poly* const* noise = nullptr;  // noise[i] = CBD_2(SHAKE-256(noise_seed ‖ nonce + i))
  unsigned noise_count = 0;
  const std::uint8_t* noise_seed = nullptr;
  std::uint8_t nonce = 0;
  const SideHash* side = nullptr;
};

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
  // The matrix, the noise and the side hash of one job, with the same results as the calls above.
  void (*sample)(const SamplingJob& job);
  // 12-bit packing of a polynomial with coefficients in (-q, q), as poly_tobytes.
  void (*poly_tobytes)(std::uint8_t r[kPolyBytes], const Poly& a);
  // 12-bit unpacking, values as they stand (up to 4095), as poly_frombytes.
  void (*poly_frombytes)(Poly& r, const std::uint8_t a[kPolyBytes]);
};

extern const Backend kPortableBackend;
extern const Backend kAvx2Backend;  // valid only when the CPU supports AVX2, BMI1 and BMI2

}  // namespace quellmar::kem::detail
