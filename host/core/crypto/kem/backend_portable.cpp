/*
 * Builds the portable Backend table. Its entries are positional, so their order must follow the
 * field order of Backend exactly.
 */
#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/poly.hpp"
#include "core/crypto/kem/polyvec.hpp"
#include "core/crypto/kem/sampling.hpp"

namespace quellmar::kem::detail {

const Backend kPortableBackend = {
    keccak_f1600, poly_ntt_portable, poly_invntt_tomont_portable, polyvec_basemul_acc_portable,
    gen_matrix_portable, getnoise_portable, sample_portable, poly_tobytes,
    poly_frombytes,
};

}  // namespace quellmar::kem::detail
