/*
 * Builds the 128-entry twiddle table at compile time from zeta_at and runs the portable forward
 * and inverse transforms over it, plus the degree-1 product used between them. The forward pass
 * reads the table upward from index 1 and the inverse reads it downward from 127, so the two use
 * the same factors in opposite order.
 */
#include "core/crypto/kem/ntt.hpp"

#include "core/crypto/kem/reduce.hpp"
#include "core/crypto/kem/zetas.hpp"

namespace quellmar::kem::detail {

namespace {

// consteval, so the table is fixed at build time and constinit below needs no runtime initializer.
consteval std::array<std::int16_t, 128> make_zetas() {
  std::array<std::int16_t, 128> z{};
  for (int i = 0; i < 128; ++i) z[i] = zeta_at(i);
  return z;
}

}  // namespace

constinit const std::array<std::int16_t, 128> kZetas = make_zetas();
// Pins the first two entries, so a change to zeta_at fails the build.
static_assert(zeta_at(0) == -1044 && zeta_at(1) == -758);

void ntt_portable(std::int16_t r[256]) noexcept {
  unsigned k = 1;
  // Seven layers (len 128 down to 2) with 1, 2, ..., 64 blocks use 127 factors, k = 1..127; entry
  // 0 is never read.
  for (unsigned len = 128; len >= 2; len >>= 1) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      const std::int16_t zeta = kZetas[k++];
      for (unsigned j = start; j < start + len; ++j) {
        // No reduction inside the loops, so values grow layer by layer; poly_ntt_portable applies
        // Barrett afterwards.
        const std::int16_t t = fqmul(zeta, r[j + len]);
        r[j + len] = static_cast<std::int16_t>(r[j] - t);
        r[j] = static_cast<std::int16_t>(r[j] + t);
      }
    }
  }
}

void invntt_portable(std::int16_t r[256]) noexcept {
  constexpr std::int16_t f = 1441;  // mont^2 / 128 mod q
  unsigned k = 127;
  for (unsigned len = 2; len <= 128; len <<= 1) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      const std::int16_t zeta = kZetas[k--];
      for (unsigned j = start; j < start + len; ++j) {
        const std::int16_t t = r[j];
        // Only the sum gets Barrett here; the difference is bounded by the following fqmul. t
        // keeps the old r[j] for that difference.
        r[j] = barrett_reduce(static_cast<std::int16_t>(t + r[j + len]));
        r[j + len] = static_cast<std::int16_t>(r[j + len] - t);
        r[j + len] = fqmul(zeta, r[j + len]);
      }
    }
  }
  for (unsigned j = 0; j < 256; ++j) r[j] = fqmul(r[j], f);
}

void basemul(std::int16_t r[2], const std::int16_t a[2], const std::int16_t b[2], std::int16_t zeta) noexcept {
  r[0] = fqmul(fqmul(a[1], b[1]), zeta);
  r[0] = static_cast<std::int16_t>(r[0] + fqmul(a[0], b[0]));
  r[1] = static_cast<std::int16_t>(fqmul(a[0], b[1]) + fqmul(a[1], b[0]));
}

}  // namespace quellmar::kem::detail
