/*
 * Implements K-PKE key generation, encryption and decryption over the backend table passed in. Key
 * generation hashes d into a public seed and a noise seed, samples the matrix and the noise in one
 * job, computes t in the NTT domain, and packs s and t. Encryption uses the transposed matrix from
 * indcpa_gen_matrix_transposed, so that must be made first. Decryption computes v minus s·u and
 * rounds it to the message. Secret intermediates are wiped by WipeOnExit on return.
 */
#include "core/crypto/kem/indcpa.hpp"

#include <cstring>

#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/poly.hpp"
#include "core/crypto/kem/polyvec.hpp"
#include "core/crypto/secure_buffer.hpp"

namespace quellmar::kem::detail {

using crypto::WipeOnExit;

void indcpa_keypair_derand(std::uint8_t pk[kIndcpaPublicKeyBytes], std::uint8_t sk[kIndcpaSecretKeyBytes],
                           const std::uint8_t d[kSymBytes], bool final_form, const Backend& backend) noexcept {
  std::uint8_t input[kSymBytes + 1];
  std::uint8_t seeds[2 * kSymBytes];  // rho ‖ sigma
  PolyVec skpv, e;
  const WipeOnExit w1(input);
  const WipeOnExit w2(seeds);
  const WipeOnExit w3(skpv);
  const WipeOnExit w4(e);
  PolyVec a[kK], pkpv;

  std::memcpy(input, d, kSymBytes);
  // The byte kK enters the hash only when final_form is set; otherwise 32 bytes are hashed.
  input[kSymBytes] = kK;
  sha3_512(seeds, {input, final_form ? kSymBytes + 1 : kSymBytes}, {}, backend.keccak_f1600);
  const std::uint8_t* public_seed = seeds;
  const std::uint8_t* noise_seed = seeds + kSymBytes;

  // job.nonce stays 0, so the s polynomials take nonces 0 to 2 and the e polynomials 3 to 5.
  Poly* const noise[2 * kK] = {&skpv.vec[0], &skpv.vec[1], &skpv.vec[2], &e.vec[0], &e.vec[1], &e.vec[2]};
  SamplingJob job;
  job.matrix = a;
  job.matrix_seed = public_seed;
  job.noise = noise;
  job.noise_count = 2 * kK;
  job.noise_seed = noise_seed;
  backend.sample(job);
  for (int i = 0; i < kK; ++i) {
    backend.poly_ntt(skpv.vec[i]);
    backend.poly_ntt(e.vec[i]);
  }
  for (int i = 0; i < kK; ++i) {
    backend.polyvec_basemul_acc(pkpv.vec[i], a[i], skpv);
    poly_tomont(pkpv.vec[i]);
  }
  polyvec_add(pkpv, pkpv, e);
  polyvec_reduce(pkpv);

  for (int i = 0; i < kK; ++i) {
    backend.poly_tobytes(sk + i * kPolyBytes, skpv.vec[i]);
    backend.poly_tobytes(pk + i * kPolyBytes, pkpv.vec[i]);
  }
  // pk is packed t followed by the public seed, which indcpa_gen_matrix_transposed reads back from
  // pk + kPolyVecBytes.
  std::memcpy(pk + kPolyVecBytes, public_seed, kSymBytes);
}

void indcpa_gen_matrix_transposed(PolyVec at[kK], const std::uint8_t pk[kIndcpaPublicKeyBytes],
                                  const SideHash* side, const Backend& backend) noexcept {
  SamplingJob job;
  job.matrix = at;
  job.matrix_seed = pk + kPolyVecBytes;
  job.transposed = true;
  job.side = side;
  backend.sample(job);
}

void indcpa_enc(std::uint8_t c[kIndcpaBytes], const std::uint8_t m[kSymBytes],
                const std::uint8_t pk[kIndcpaPublicKeyBytes], const std::uint8_t coins[kSymBytes],
                const PolyVec at[kK], const Backend& backend) noexcept {
  // Everything derived from m or the coins would reveal the shared secret.
  PolyVec sp, ep, b;
  Poly v, k, epp;
  const WipeOnExit w1(sp);
  const WipeOnExit w2(ep);
  const WipeOnExit w3(b);
  const WipeOnExit w4(v);
  const WipeOnExit w5(k);
  const WipeOnExit w6(epp);
  PolyVec pkpv;

  for (int i = 0; i < kK; ++i) backend.poly_frombytes(pkpv.vec[i], pk + i * kPolyBytes);
  poly_frommsg(k, m);
  // With nonces from 0: sp takes 0 to 2, ep 3 to 5 and epp 6, all from coins.
  Poly* const noise[2 * kK + 1] = {&sp.vec[0], &sp.vec[1], &sp.vec[2], &ep.vec[0], &ep.vec[1], &ep.vec[2], &epp};
  SamplingJob job;
  job.noise = noise;
  job.noise_count = 2 * kK + 1;
  job.noise_seed = coins;
  backend.sample(job);

  // Only sp is moved to the NTT domain. ep and epp are added after the inverse NTT, in the normal
  // domain.
  for (auto& p : sp.vec) backend.poly_ntt(p);
  for (int i = 0; i < kK; ++i) backend.polyvec_basemul_acc(b.vec[i], at[i], sp);
  backend.polyvec_basemul_acc(v, pkpv, sp);
  for (auto& p : b.vec) backend.poly_invntt_tomont(p);
  backend.poly_invntt_tomont(v);

  polyvec_add(b, b, ep);
  poly_add(v, v, epp);
  poly_add(v, v, k);
  polyvec_reduce(b);
  poly_reduce(v);

  // The ciphertext is compressed u followed by compressed v at kPolyVecCompressedBytes.
  polyvec_compress(c, b);
  poly_compress(c + kPolyVecCompressedBytes, v);
}

void indcpa_dec(std::uint8_t m[kSymBytes], const std::uint8_t c[kIndcpaBytes],
                const std::uint8_t sk[kIndcpaSecretKeyBytes], const Backend& backend) noexcept {
  PolyVec b, skpv;
  Poly v, mp;
  const WipeOnExit w1(skpv);
  const WipeOnExit w2(mp);

  polyvec_decompress(b, c);
  poly_decompress(v, c + kPolyVecCompressedBytes);
  for (int i = 0; i < kK; ++i) backend.poly_frombytes(skpv.vec[i], sk + i * kPolyBytes);

  for (auto& p : b.vec) backend.poly_ntt(p);
  backend.polyvec_basemul_acc(mp, skpv, b);
  backend.poly_invntt_tomont(mp);
  // mp = v - s·u. What remains is the message encoding plus noise, which poly_tomsg rounds away.
  poly_sub(mp, v, mp);
  poly_reduce(mp);
  poly_tomsg(m, mp);
}

}  // namespace quellmar::kem::detail
