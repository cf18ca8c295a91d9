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

// The permutation built for AVX2 alone and for AVX-512VL; the sponges below take the second
// where keccak4x_avx512_available() says the CPU has it. Exposed so tests can compare both.
void keccak4x_permute_avx2(Keccak4x& st) noexcept;
void keccak4x_permute_avx512(Keccak4x& st) noexcept;
bool keccak4x_avx512_available() noexcept;

// Absorbs four inputs of inlen bytes each and pads them; the next squeeze permutes first.
void keccak4x_absorb_once(Keccak4x& st, unsigned rate, std::uint8_t domain, const std::uint8_t* const in[4],
                          std::size_t inlen) noexcept;
void keccak4x_squeeze_blocks(std::uint8_t* const out[4], std::size_t blocks, unsigned rate, Keccak4x& st) noexcept;

// One sponge computation: out_len bytes of sponge(rate, domain)(in[0] ‖ in[1]).
struct LaneJob {
  const std::uint8_t* in[2];
  std::size_t in_len[2];
  unsigned rate;
  std::uint8_t domain;
  std::uint8_t* out;
  std::size_t out_len;
};

inline constexpr unsigned kMaxLaneJobs = 32;

// Runs up to kMaxLaneJobs independent sponges on the four lanes, each lane taking its jobs one
// after another. Jobs are placed so that the busiest lane needs few permutations: short
// sponges fill the lanes a long one leaves free.
void keccak4x_run(const LaneJob* jobs, unsigned count) noexcept;

}  // namespace quellmar::kem::detail
