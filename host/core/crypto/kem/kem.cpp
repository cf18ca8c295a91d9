/*
 * Implements key generation, encapsulation and decapsulation over a backend picked at run time,
 * portable or AVX2. The choice is held in one process-wide atomic pointer that each key operation
 * reads once. The derand forms take their seeds as input; the others draw them from os_random and
 * zero their outputs if that fails. The secret key is the inner secret key, followed by a copy of
 * pk, H(pk) and z at their offsets.
 */
#include "core/crypto/kem/kem.hpp"

#include <atomic>
#include <cstring>

#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/indcpa.hpp"
#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/params.hpp"
#include "core/crypto/kem/verify.hpp"
#include "core/crypto/os_random.hpp"
#include "core/crypto/secure_buffer.hpp"

namespace quellmar::kem {

using namespace detail;
using crypto::WipeOnExit;

static_assert(kPublicKeyBytes == kIndcpaPublicKeyBytes && kCiphertextBytes == kIndcpaBytes &&
              kSecretKeyBytes == kSecretKeyTotal);

namespace {

// AVX2 alone is not enough: the check also demands BMI1 and BMI2. It is false in builds without
// QUELLMAR_KEM_AVX2 or off x86.
bool cpu_has_avx2() {
#if defined(QUELLMAR_KEM_AVX2) && (defined(__x86_64__) || defined(__i386__))
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

// nullptr means the request cannot be met. Every value other than Avx2 yields the portable
// backend.
const Backend* backend_for(Implementation impl) {
#ifdef QUELLMAR_KEM_AVX2
  if (impl == Implementation::Avx2) return cpu_has_avx2() ? &kAvx2Backend : nullptr;
#else
  if (impl == Implementation::Avx2) return nullptr;
#endif
  return &kPortableBackend;
}

std::atomic<const Backend*>& active() {
  static std::atomic<const Backend*> current{cpu_has_avx2() ? backend_for(Implementation::Avx2)
                                                            : &kPortableBackend};
  return current;
}

const Backend& backend() { return *active().load(std::memory_order_relaxed); }

}  // namespace

bool implementation_available(Implementation impl) { return backend_for(impl) != nullptr; }

bool set_implementation(Implementation impl) {
  const Backend* b = backend_for(impl);
  if (b == nullptr) return false;
  // Operations that have already called backend() keep the backend they read.
  active().store(b, std::memory_order_relaxed);
  return true;
}

Implementation active_implementation() {
  return &backend() == &kPortableBackend ? Implementation::Portable : Implementation::Avx2;
}

void keypair_derand(std::span<uint8_t, kPublicKeyBytes> pk, std::span<uint8_t, kSecretKeyBytes> sk,
                    std::span<const uint8_t, kKeygenSeedBytes> d_z, KeygenForm form) {
  const Backend& b = backend();
  indcpa_keypair_derand(pk.data(), sk.data(), d_z.data(), form == KeygenForm::Final, b);
  std::memcpy(sk.data() + kSkPublicKeyOffset, pk.data(), kPublicKeyBytes);
  // H(pk) is stored so that decapsulate can use it without hashing pk again.
  sha3_256(sk.subspan<kSkHashOffset, kSymBytes>(), pk, b.keccak_f1600);
  // The bytes after the first kSymBytes of the seed become z, which decapsulate uses for the
  // rejection key.
  std::memcpy(sk.data() + kSkZOffset, d_z.data() + kSymBytes, kSymBytes);
}

bool keypair(std::span<uint8_t, kPublicKeyBytes> pk, std::span<uint8_t, kSecretKeyBytes> sk, KeygenForm form) {
  uint8_t d_z[kKeygenSeedBytes];
  const WipeOnExit wipe(d_z);
  if (!crypto::os_random(d_z)) {
    std::memset(pk.data(), 0, pk.size());
    std::memset(sk.data(), 0, sk.size());
    return false;
  }
  keypair_derand(pk, sk, d_z, form);
  return true;
}

void encapsulate_derand(std::span<uint8_t, kCiphertextBytes> ct, std::span<uint8_t, kSharedSecretBytes> ss,
                        std::span<const uint8_t, kPublicKeyBytes> pk, std::span<const uint8_t, kEncapsSeedBytes> m) {
  uint8_t buf[2 * kSymBytes];  // m ‖ H(pk)
  uint8_t kr[2 * kSymBytes];   // K ‖ r
  const WipeOnExit w1(buf);
  const WipeOnExit w2(kr);
  const Backend& b = backend();
  std::memcpy(buf, m.data(), kSymBytes);
  // H(pk) runs alongside the matrix sampling.
  PolyVec at[kK];
  // Hashes pk into buf's upper half while the matrix is sampled. buf holds m ‖ H(pk) only once the
  // matrix call returns, so sha3_512 must come after it.
  const SideHash hash_pk{pk.data(), pk.size(), nullptr, 0, kSha3_256Rate, kSha3Domain, buf + kSymBytes};
  indcpa_gen_matrix_transposed(at, pk.data(), &hash_pk, b);
  // kr receives 64 bytes: the shared key first, then the encryption coins r.
  sha3_512(kr, buf, {}, b.keccak_f1600);
  indcpa_enc(ct.data(), buf, pk.data(), kr + kSymBytes, at, b);
  std::memcpy(ss.data(), kr, kSharedSecretBytes);
}

bool encapsulate(std::span<uint8_t, kCiphertextBytes> ct, std::span<uint8_t, kSharedSecretBytes> ss,
                 std::span<const uint8_t, kPublicKeyBytes> pk) {
  uint8_t m[kEncapsSeedBytes];
  const WipeOnExit wipe(m);
  if (!crypto::os_random(m)) {
    std::memset(ct.data(), 0, ct.size());
    std::memset(ss.data(), 0, ss.size());
    return false;
  }
  encapsulate_derand(ct, ss, pk, m);
  return true;
}

void decapsulate(std::span<uint8_t, kSharedSecretBytes> ss, std::span<const uint8_t, kCiphertextBytes> ct,
                 std::span<const uint8_t, kSecretKeyBytes> sk) {
  uint8_t buf[2 * kSymBytes];  // m' ‖ stored H(pk)
  uint8_t kr[2 * kSymBytes];   // K' ‖ r'
  uint8_t rejection[kSharedSecretBytes];
  uint8_t cmp[kCiphertextBytes];
  const WipeOnExit w1(buf);
  const WipeOnExit w2(kr);
  const WipeOnExit w3(rejection);
  const WipeOnExit w4(cmp);
  const Backend& b = backend();
  const uint8_t* pk = sk.data() + kSkPublicKeyOffset;

  // The rejection key J(z ‖ c) runs alongside the matrix sampling.
  PolyVec at[kK];
  const SideHash rejection_key{sk.data() + kSkZOffset, kSymBytes, ct.data(), ct.size(), kShake256Rate, kShakeDomain,
                               rejection};
  indcpa_gen_matrix_transposed(at, pk, &rejection_key, b);

  indcpa_dec(buf, ct.data(), sk.data(), b);
  // The stored H(pk) completes m' ‖ H(pk) without hashing pk again.
  std::memcpy(buf + kSymBytes, sk.data() + kSkHashOffset, kSymBytes);
  sha3_512(kr, buf, {}, b.keccak_f1600);
  // Re-encrypts m' with the derived coins and the matrix sampled above. The result equals ct only
  // if ct came from this m' and pk.
  indcpa_enc(cmp, buf, pk, kr + kSymBytes, at, b);
  const uint8_t differ = ct_differ(ct.data(), cmp, kCiphertextBytes);

  std::memcpy(ss.data(), kr, kSharedSecretBytes);
  // Both keys are always computed, and the choice goes through ct_cmov rather than a branch. ss
  // keeps K' when differ is 0 and takes the rejection key otherwise.
  ct_cmov(ss.data(), rejection, kSharedSecretBytes, differ);
}

bool public_key_valid(std::span<const uint8_t> pk) {
  if (pk.size() != kPublicKeyBytes) return false;
  // Decoding then encoding reduces mod q; any change means a coefficient was >= q.
  bool ok = true;
  for (std::size_t i = 0; i < kPolyVecBytes; i += 3) {
    // Three bytes hold two 12-bit coefficients. For example, bytes 0x01, 0x23, 0x45 give v0 =
    // 0x301 and v1 = 0x452.
    const unsigned v0 = pk[i] | ((pk[i + 1] & 0x0f) << 8);
    const unsigned v1 = (pk[i + 1] >> 4) | (pk[i + 2] << 4);
    // ok is and-ed rather than returned early, so every coefficient is checked whatever the input.
    ok &= v0 < static_cast<unsigned>(kQ) && v1 < static_cast<unsigned>(kQ);
  }
  return ok;
}

bool secret_key_valid(std::span<const uint8_t> sk) {
  if (sk.size() != kSecretKeyBytes) return false;
  uint8_t hash[kSymBytes];
  sha3_256(hash, sk.subspan(kSkPublicKeyOffset, kPublicKeyBytes), backend().keccak_f1600);
  return ct_differ(hash, sk.data() + kSkHashOffset, kSymBytes) == 0;
}

}  // namespace quellmar::kem
