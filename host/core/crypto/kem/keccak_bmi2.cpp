// Keccak-f[1600] built with -mbmi -mbmi2; reached only through the AVX2 backend, which is
// chosen only on CPUs that report AVX2, BMI1 and BMI2.

#include "core/crypto/kem/keccak_rounds.hpp"

namespace quellmar::kem::detail {

void keccak_f1600_bmi2(std::uint64_t a[25]) noexcept { keccak_f1600_rounds(a); }

}  // namespace quellmar::kem::detail
