#pragma once
// Keccak-f[1600] with the SHA3-256, SHA3-512, SHAKE-128 and SHAKE-256 sponges the KEM needs.
// Our own small sponge: the KEM squeezes SHAKE output block by block, which OpenSSL 3.0's
// EVP interface cannot do incrementally, and its per-call overhead dominates short inputs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellmar::kem::detail {

void keccak_f1600(std::uint64_t state[25]) noexcept;
// The same permutation built with BMI1/BMI2; only for CPUs that have them (see backend.hpp).
void keccak_f1600_bmi2(std::uint64_t state[25]) noexcept;
using Permutation = void (*)(std::uint64_t state[25]) noexcept;

inline constexpr unsigned kShake128Rate = 168;
inline constexpr unsigned kShake256Rate = 136;
inline constexpr unsigned kSha3_256Rate = 136;
inline constexpr unsigned kSha3_512Rate = 72;
inline constexpr std::uint8_t kSha3Domain = 0x06;
inline constexpr std::uint8_t kShakeDomain = 0x1f;

// A sponge that absorbs any number of pieces, then squeezes any number of bytes.
// The state can hold secret input, so it is wiped when the sponge goes away.
class Sponge {
public:
  Sponge(unsigned rate, std::uint8_t domain, Permutation permute = keccak_f1600) noexcept;
  ~Sponge();
  Sponge(const Sponge&) = delete;
  Sponge& operator=(const Sponge&) = delete;

  void absorb(std::span<const std::uint8_t> in) noexcept;
  void squeeze(std::span<std::uint8_t> out) noexcept;
  // Squeezes whole blocks of `rate` bytes; the caller sizes `out` as a multiple of the rate.
  void squeeze_blocks(std::uint8_t* out, std::size_t blocks) noexcept;

private:
  void finish() noexcept;

  std::uint64_t state_[25] = {};
  Permutation permute_;
  unsigned rate_;
  unsigned pos_ = 0;
  std::uint8_t domain_;
  bool squeezing_ = false;
};

class Shake128 : public Sponge {
public:
  Shake128() noexcept : Sponge(kShake128Rate, 0x1f) {}
};

class Shake256 : public Sponge {
public:
  Shake256() noexcept : Sponge(kShake256Rate, 0x1f) {}
};

void sha3_256(std::span<std::uint8_t, 32> out, std::span<const std::uint8_t> in,
              Permutation permute = keccak_f1600) noexcept;
void sha3_512(std::span<std::uint8_t, 64> out, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b = {}, Permutation permute = keccak_f1600) noexcept;
void shake256(std::span<std::uint8_t> out, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b = {}, Permutation permute = keccak_f1600) noexcept;

}  // namespace quellmar::kem::detail
