#pragma once
// Four independent Keccak sponges run in parallel (AVX2). Lane i of sponge k is lanes[4 * i + k].
// Used for the matrix and noise sampling, where four equal-length inputs arrive together.

#include <cstddef>
#include <cstdint>

namespace quellmar::kem::detail {

struct alignas(32) Keccak4x {
  std::uint64_t lanes[100];
  ~Keccak4x();  // wipes: noise seeds pass through here
};

// Absorbs four inputs of inlen bytes each and pads them; the next squeeze permutes first.
void keccak4x_absorb_once(Keccak4x& st, unsigned rate, std::uint8_t domain, const std::uint8_t* const in[4],
                          std::size_t inlen) noexcept;
void keccak4x_squeeze_blocks(std::uint8_t* const out[4], std::size_t blocks, unsigned rate, Keccak4x& st) noexcept;

}  // namespace quellmar::kem::detail
