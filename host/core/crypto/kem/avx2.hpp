#pragma once
// The AVX2 forms of the backend operations (compiled with -mavx2; call only when the CPU has it).

#include <cstdint>

#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

void poly_ntt_avx2(Poly& r) noexcept;
void poly_invntt_tomont_avx2(Poly& r) noexcept;
void polyvec_basemul_acc_avx2(Poly& r, const PolyVec& a, const PolyVec& b) noexcept;
void gen_matrix_avx2(PolyVec a[kK], const std::uint8_t seed[kSymBytes], bool transposed) noexcept;
void getnoise_avx2(Poly* const r[], unsigned count, const std::uint8_t seed[kSymBytes], std::uint8_t nonce) noexcept;
void sample_avx2(const SamplingJob& job) noexcept;
void poly_tobytes_avx2(std::uint8_t r[kPolyBytes], const Poly& a) noexcept;
void poly_frombytes_avx2(Poly& r, const std::uint8_t a[kPolyBytes]) noexcept;

}  // namespace quellmar::kem::detail
