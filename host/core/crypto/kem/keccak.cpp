/*
 * Runs one Keccak sponge at a time over a 200-byte state. Absorbing XORs input into the first rate
 * bytes and permutes each time a block fills. The first squeeze pads and permutes once, and later
 * squeezes copy state bytes, permuting whenever a block is used up. The permutation is a function
 * pointer, so the same sponge runs on either build of the rounds. Every absorb must come before
 * the first squeeze.
 */
#include "core/crypto/kem/keccak.hpp"

#include "core/crypto/kem/keccak_rounds.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quellmar::kem::detail {

// The sponge reads and writes the state as bytes in lane order, which is the memory order
// of the lanes only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the sponge assumes little-endian lanes");

void keccak_f1600(std::uint64_t a[25]) noexcept { keccak_f1600_rounds(a); }

Sponge::Sponge(unsigned rate, std::uint8_t domain, Permutation permute) noexcept
    : permute_(permute), rate_(rate), domain_(domain) {}

Sponge::~Sponge() { OPENSSL_cleanse(state_, sizeof state_); }

void Sponge::absorb(std::span<const std::uint8_t> in) noexcept {
  auto* bytes = reinterpret_cast<std::uint8_t*>(state_);
  std::size_t i = 0;
  while (i < in.size()) {
    // A whole block at a block boundary is XORed eight bytes per lane. With rate 136 that is 17
    // lanes, the same bytes the byte-by-byte path below would touch one at a time.
    if (pos_ == 0 && in.size() - i >= rate_) {
      for (unsigned lane = 0; lane < rate_ / 8; ++lane) {
        std::uint64_t v;
        std::memcpy(&v, in.data() + i + 8 * lane, 8);
        state_[lane] ^= v;
      }
      i += rate_;
      permute_(state_);
      continue;
    }
    bytes[pos_++] ^= in[i++];
    // A partial block is left unpermuted so that finish() can pad it.
    if (pos_ == rate_) {
      permute_(state_);
      pos_ = 0;
    }
  }
}

void Sponge::finish() noexcept {
  auto* bytes = reinterpret_cast<std::uint8_t*>(state_);
  bytes[pos_] ^= domain_;
  // When pos_ is rate_ - 1, both pads land in the last byte: domain 0x06 then 0x80 gives 0x86.
  bytes[rate_ - 1] ^= 0x80;
  permute_(state_);
  pos_ = 0;
  squeezing_ = true;
}

void Sponge::squeeze(std::span<std::uint8_t> out) noexcept {
  if (!squeezing_) finish();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(state_);
  std::size_t i = 0;
  while (i < out.size()) {
    // Permuting only when more output is wanted avoids a wasted permutation after the last full
    // block.
    if (pos_ == rate_) {
      permute_(state_);
      pos_ = 0;
    }
    const std::size_t take = std::min<std::size_t>(rate_ - pos_, out.size() - i);
    std::memcpy(out.data() + i, bytes + pos_, take);
    pos_ += static_cast<unsigned>(take);
    i += take;
  }
}

void Sponge::squeeze_blocks(std::uint8_t* out, std::size_t blocks) noexcept {
  squeeze({out, blocks * rate_});
}

void sha3_256(std::span<std::uint8_t, 32> out, std::span<const std::uint8_t> in, Permutation permute) noexcept {
  Sponge sponge(kSha3_256Rate, 0x06, permute);
  sponge.absorb(in);
  sponge.squeeze(out);
}

void sha3_512(std::span<std::uint8_t, 64> out, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b, Permutation permute) noexcept {
  Sponge sponge(kSha3_512Rate, 0x06, permute);
  sponge.absorb(a);
  sponge.absorb(b);
  sponge.squeeze(out);
}

void shake256(std::span<std::uint8_t> out, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b, Permutation permute) noexcept {
  Sponge sponge(kShake256Rate, 0x1f, permute);
  sponge.absorb(a);
  sponge.absorb(b);
  sponge.squeeze(out);
}

}  // namespace quellmar::kem::detail
