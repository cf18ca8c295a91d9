/*
 * Turns seeds into polynomials: the matrix by rejection sampling from SHAKE-128 output, noise
 * polynomials by SHAKE-256 and the centred binomial distribution, and a 32-byte sponge hash over
 * two inputs. sample_portable runs whichever of these a SamplingJob asks for, in that order,
 * skipping null or zero parts. Matrix entries squeeze kGenMatrixBlocks blocks first, then one
 * block at a time until all 256 coefficients are accepted.
 */
#include "core/crypto/kem/sampling.hpp"

#include <openssl/crypto.h>

#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/poly.hpp"

namespace quellmar::kem::detail {

unsigned rej_uniform(std::int16_t* r, unsigned len, const std::uint8_t* buf, std::size_t buflen) noexcept {
  unsigned ctr = 0;
  std::size_t pos = 0;
  // The matrix is public, so timing may depend on it; the main loop is branch-free anyway
  // because about one value in five is rejected at random, which defeats branch prediction.
  // It writes each candidate and advances only past accepted ones, which needs two free slots.
  while (ctr + 2 <= len && pos + 3 <= buflen) {
    // Two 12-bit candidates from three bytes, the poly_frombytes layout; values from 3329 to 4095
    // are rejected.
    const auto v0 = static_cast<std::uint16_t>((buf[pos] | (buf[pos + 1] << 8)) & 0xfff);
    const auto v1 = static_cast<std::uint16_t>(((buf[pos + 1] >> 4) | (buf[pos + 2] << 4)) & 0xfff);
    pos += 3;
    r[ctr] = static_cast<std::int16_t>(v0);
    // The second write can land one slot past the first; the ctr + 2 guard keeps both inside r. At
    // ctr = 255 of 256 this loop stops and the tail loop takes over.
    ctr += v0 < kQ;
    r[ctr] = static_cast<std::int16_t>(v1);
    ctr += v1 < kQ;
  }
  // Branching tail that stops exactly at len; bytes left in the buffer and a final group shorter
  // than three bytes are dropped.
  while (ctr < len && pos + 3 <= buflen) {
    const auto v0 = static_cast<std::uint16_t>((buf[pos] | (buf[pos + 1] << 8)) & 0xfff);
    const auto v1 = static_cast<std::uint16_t>(((buf[pos + 1] >> 4) | (buf[pos + 2] << 4)) & 0xfff);
    pos += 3;
    if (v0 < kQ) r[ctr++] = static_cast<std::int16_t>(v0);
    if (ctr < len && v1 < kQ) r[ctr++] = static_cast<std::int16_t>(v1);
  }
  return ctr;
}

void gen_matrix_entry_portable(Poly& r, const std::uint8_t seed[kSymBytes], std::uint8_t x, std::uint8_t y) noexcept {
  std::uint8_t buf[kGenMatrixBlocks * kShake128Rate];
  const std::uint8_t idx[2] = {x, y};
  Shake128 xof;
  xof.absorb({seed, kSymBytes});
  xof.absorb(idx);
  xof.squeeze_blocks(buf, kGenMatrixBlocks);
  // Returns the count accepted; a later call fills from r.coeffs + ctr with only the remaining
  // slots.
  unsigned ctr = rej_uniform(r.coeffs, kN, buf, sizeof buf);
  while (ctr < kN) {
    xof.squeeze_blocks(buf, 1);
    ctr += rej_uniform(r.coeffs + ctr, kN - ctr, buf, kShake128Rate);
  }
}

void gen_matrix_portable(PolyVec a[kK], const std::uint8_t seed[kSymBytes], bool transposed) noexcept {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kK; ++j) {
      // transposed swaps the two index bytes: for entry a[0].vec[2], (x, y) is (2, 0) when false
      // and (0, 2) when true.
      gen_matrix_entry_portable(a[i].vec[j], seed, static_cast<std::uint8_t>(transposed ? i : j),
                                static_cast<std::uint8_t>(transposed ? j : i));
    }
  }
}

void getnoise_portable(Poly* const r[], unsigned count, const std::uint8_t seed[kSymBytes],
                       std::uint8_t nonce) noexcept {
  std::uint8_t buf[128];
  for (unsigned i = 0; i < count; ++i) {
    // Each polynomial gets nonce + i, wrapping mod 256: nonce 3 with count 3 uses 3, 4, 5.
    const std::uint8_t n = static_cast<std::uint8_t>(nonce + i);
    // 128 bytes give 4 bits per coefficient for 256 coefficients, as poly_cbd2 needs.
    shake256(buf, {seed, kSymBytes}, {&n, 1});
    poly_cbd2(*r[i], buf);
  }
  // buf holds the bits the noise coefficients were made from.
  OPENSSL_cleanse(buf, sizeof buf);
}

void side_hash_portable(const SideHash& side, Permutation permute) noexcept {
  Sponge sponge(side.rate, side.domain, permute);
  // a and b are absorbed in order as one message before 32 bytes are squeezed.
  sponge.absorb({side.a, side.a_len});
  sponge.absorb({side.b, side.b_len});
  sponge.squeeze({side.out, kSymBytes});
}

void sample_portable(const SamplingJob& job) noexcept {
  if (job.matrix != nullptr) gen_matrix_portable(job.matrix, job.matrix_seed, job.transposed);
  if (job.noise_count != 0) getnoise_portable(job.noise, job.noise_count, job.noise_seed, job.nonce);
  if (job.side != nullptr) side_hash_portable(*job.side, keccak_f1600);
}

}  // namespace quellmar::kem::detail
