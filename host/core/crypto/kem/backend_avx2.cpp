// The AVX2 backend table. Only the hot primitives differ; everything else is shared.

#include "core/crypto/kem/avx2.hpp"
#include "core/crypto/kem/backend.hpp"

namespace quellmar::kem::detail {

void keccak_f1600_bmi2(std::uint64_t state[25]) noexcept;  // keccak_bmi2.cpp

const Backend kAvx2Backend = {
    keccak_f1600_bmi2, poly_ntt_avx2, poly_invntt_tomont_avx2, polyvec_basemul_acc_avx2, gen_matrix_avx2, getnoise_avx2, sample_avx2,
    poly_tobytes_avx2, poly_frombytes_avx2,
};

}  // namespace quellmar::kem::detail
