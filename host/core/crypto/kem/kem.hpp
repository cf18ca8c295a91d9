#pragma once
// Kyber768 / ML-KEM-768 key encapsulation.
//
// Encapsulation and decapsulation are those of ML-KEM-768 (implicit rejection with
// SHAKE-256(z ‖ c), constant-time compare). Key generation defaults to the pre-final form,
// (rho, sigma) = SHA3-512(d); KeygenForm::Final appends the module rank byte as ML-KEM does,
// so the same seed gives a different key pair in the two forms.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellmar::kem {

inline constexpr std::size_t kPublicKeyBytes = 1184, kSecretKeyBytes = 2400, kCiphertextBytes = 1088,
                             kSharedSecretBytes = 32;
inline constexpr std::size_t kKeygenSeedBytes = 64;   // d ‖ z
inline constexpr std::size_t kEncapsSeedBytes = 32;   // m

enum class KeygenForm { PreFinal, Final };  // PreFinal: (rho,sigma)=SHA3-512(d); Final: SHA3-512(d || 3)

void keypair_derand(std::span<uint8_t, kPublicKeyBytes> pk, std::span<uint8_t, kSecretKeyBytes> sk,
                    std::span<const uint8_t, kKeygenSeedBytes> d_z, KeygenForm form);
// Draws d ‖ z from the OS; false (and both outputs zeroed) if the random source fails.
bool keypair(std::span<uint8_t, kPublicKeyBytes> pk, std::span<uint8_t, kSecretKeyBytes> sk,
             KeygenForm form = KeygenForm::PreFinal);

void encapsulate_derand(std::span<uint8_t, kCiphertextBytes> ct, std::span<uint8_t, kSharedSecretBytes> ss,
                        std::span<const uint8_t, kPublicKeyBytes> pk, std::span<const uint8_t, kEncapsSeedBytes> m);
// Draws m from the OS; false (and both outputs zeroed) if the random source fails.
bool encapsulate(std::span<uint8_t, kCiphertextBytes> ct, std::span<uint8_t, kSharedSecretBytes> ss,
                 std::span<const uint8_t, kPublicKeyBytes> pk);

// Never fails: a ciphertext that does not re-encrypt to itself yields SHAKE-256(z ‖ ct).
void decapsulate(std::span<uint8_t, kSharedSecretBytes> ss, std::span<const uint8_t, kCiphertextBytes> ct,
                 std::span<const uint8_t, kSecretKeyBytes> sk);

// Input checks of ML-KEM for keys from outside: the right length and every 12-bit
// coefficient below q (public key); the right length and a stored hash that matches the
// embedded public key (secret key). The operations above do not run them themselves.
[[nodiscard]] bool public_key_valid(std::span<const uint8_t> pk);
[[nodiscard]] bool secret_key_valid(std::span<const uint8_t> sk);

// The arithmetic and hashing behind the operations: portable C++ everywhere, AVX2 where the
// CPU has it (the default then). Both give identical results.
enum class Implementation { Portable, Avx2 };
[[nodiscard]] bool implementation_available(Implementation impl);
// Returns false, changing nothing, when impl is not available on this CPU.
bool set_implementation(Implementation impl);
Implementation active_implementation();

}  // namespace quellmar::kem
