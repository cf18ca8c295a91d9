#pragma once
// The inner public-key encryption scheme (K-PKE) that the KEM wraps.

#include <cstdint>

#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

// (rho, sigma) = SHA3-512(d), or SHA3-512(d ‖ k) when final_form is set.
void indcpa_keypair_derand(std::uint8_t pk[kIndcpaPublicKeyBytes], std::uint8_t sk[kIndcpaSecretKeyBytes],
                           const std::uint8_t d[kSymBytes], bool final_form, const Backend& backend) noexcept;
// The transposed matrix of a public key, with an unrelated hash computed alongside (may be null).
void indcpa_gen_matrix_transposed(PolyVec at[kK], const std::uint8_t pk[kIndcpaPublicKeyBytes],
                                  const SideHash* side, const Backend& backend) noexcept;
// at is the transposed matrix of pk, from indcpa_gen_matrix_transposed.
void indcpa_enc(std::uint8_t c[kIndcpaBytes], const std::uint8_t m[kSymBytes],
                const std::uint8_t pk[kIndcpaPublicKeyBytes], const std::uint8_t coins[kSymBytes],
                const PolyVec at[kK], const Backend& backend) noexcept;
void indcpa_dec(std::uint8_t m[kSymBytes], const std::uint8_t c[kIndcpaBytes],
                const std::uint8_t sk[kIndcpaSecretKeyBytes], const Backend& backend) noexcept;

}  // namespace quellmar::kem::detail
