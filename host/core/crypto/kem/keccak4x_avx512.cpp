// The four-way permutation built with -mavx512f -mavx512vl (256-bit registers only); reached
// only from keccak4x_avx2.cpp after a CPU check.

#include "core/crypto/kem/keccak4x_rounds.hpp"

namespace quellmar::kem::detail {

void keccak4x_permute_avx512(Keccak4x& st) noexcept { permute_rounds(st); }

}  // namespace quellmar::kem::detail
