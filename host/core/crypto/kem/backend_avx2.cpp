// The AVX2 backend table. Only the hot primitives differ; everything else is shared.

#include "core/crypto/kem/avx2.hpp"
#include "core/crypto/kem/backend.hpp"

namespace quellmar::kem::detail {

const Backend kAvx2Backend = {
    poly_ntt_avx2, poly_invntt_tomont_avx2, polyvec_basemul_acc_avx2, gen_matrix_avx2, getnoise_avx2,
};

}  // namespace quellmar::kem::detail
