// Matrix and noise sampling with four SHAKE instances at once. The byte streams are the
// same as in sampling.cpp, so the coefficients are too.

#include <openssl/crypto.h>

#include <cstring>

#include "core/crypto/kem/avx2.hpp"
#include "core/crypto/kem/keccak4x.hpp"
#include "core/crypto/kem/poly.hpp"
#include "core/crypto/kem/sampling.hpp"

namespace quellmar::kem::detail {

namespace {

constexpr unsigned kShake128Rate = 168;
constexpr unsigned kShake256Rate = 136;
constexpr std::uint8_t kShakeDomain = 0x1f;

}  // namespace

void gen_matrix_avx2(PolyVec a[kK], const std::uint8_t seed[kSymBytes], bool transposed) noexcept {
  constexpr unsigned kEntries = kK * kK;
  alignas(32) std::uint8_t buf[4][kGenMatrixBlocks * kShake128Rate];
  std::uint8_t input[4][kSymBytes + 2];
  Poly spare;  // target of the unused lanes of the last batch
  for (unsigned first = 0; first < kEntries; first += 4) {
    std::int16_t* target[4];
    for (unsigned k = 0; k < 4; ++k) {
      const unsigned e = first + k < kEntries ? first + k : first;
      const unsigned i = e / kK, j = e % kK;
      std::memcpy(input[k], seed, kSymBytes);
      input[k][kSymBytes] = static_cast<std::uint8_t>(transposed ? i : j);
      input[k][kSymBytes + 1] = static_cast<std::uint8_t>(transposed ? j : i);
      target[k] = first + k < kEntries ? a[i].vec[j].coeffs : spare.coeffs;
    }
    const std::uint8_t* const in[4] = {input[0], input[1], input[2], input[3]};
    std::uint8_t* const out[4] = {buf[0], buf[1], buf[2], buf[3]};
    Keccak4x state;
    keccak4x_absorb_once(state, kShake128Rate, kShakeDomain, in, sizeof input[0]);
    keccak4x_squeeze_blocks(out, kGenMatrixBlocks, kShake128Rate, state);
    unsigned ctr[4];
    for (unsigned k = 0; k < 4; ++k) ctr[k] = rej_uniform(target[k], kN, buf[k], sizeof buf[k]);
    // Rarely 504 bytes are not enough; squeeze further blocks of the same four streams.
    while (ctr[0] < kN || ctr[1] < kN || ctr[2] < kN || ctr[3] < kN) {
      keccak4x_squeeze_blocks(out, 1, kShake128Rate, state);
      for (unsigned k = 0; k < 4; ++k)
        ctr[k] += rej_uniform(target[k] + ctr[k], kN - ctr[k], buf[k], kShake128Rate);
    }
  }
}

void getnoise_avx2(Poly* const r[], unsigned count, const std::uint8_t seed[kSymBytes], std::uint8_t nonce) noexcept {
  alignas(32) std::uint8_t buf[4][kShake256Rate];
  std::uint8_t input[4][kSymBytes + 1];
  for (unsigned first = 0; first < count; first += 4) {
    for (unsigned k = 0; k < 4; ++k) {
      std::memcpy(input[k], seed, kSymBytes);
      input[k][kSymBytes] = static_cast<std::uint8_t>(nonce + first + k);
    }
    const std::uint8_t* const in[4] = {input[0], input[1], input[2], input[3]};
    std::uint8_t* const out[4] = {buf[0], buf[1], buf[2], buf[3]};
    Keccak4x state;
    keccak4x_absorb_once(state, kShake256Rate, kShakeDomain, in, sizeof input[0]);
    keccak4x_squeeze_blocks(out, 1, kShake256Rate, state);
    for (unsigned k = 0; k < 4 && first + k < count; ++k) poly_cbd2(*r[first + k], buf[k]);
  }
  OPENSSL_cleanse(buf, sizeof buf);
  OPENSSL_cleanse(input, sizeof input);
}

}  // namespace quellmar::kem::detail
