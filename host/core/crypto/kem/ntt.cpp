#include "core/crypto/kem/ntt.hpp"

#include "core/crypto/kem/reduce.hpp"

namespace quellmar::kem::detail {

namespace {

constexpr int bitrev7(int i) {
  int r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
  return r;
}

// zetas[i] = 2^16 * 17^bitrev7(i) mod q, centred.
constexpr std::array<std::int16_t, 128> make_zetas() {
  std::array<std::int16_t, 128> z{};
  for (int i = 0; i < 128; ++i) {
    std::int64_t v = (1 << 16) % kQ;
    for (int e = 0; e < bitrev7(i); ++e) v = v * 17 % kQ;
    if (v > kQ / 2) v -= kQ;
    z[i] = static_cast<std::int16_t>(v);
  }
  return z;
}

}  // namespace

const std::array<std::int16_t, 128> kZetas = make_zetas();
static_assert(make_zetas()[0] == -1044 && make_zetas()[1] == -758);

void ntt_portable(std::int16_t r[256]) noexcept {
  unsigned k = 1;
  for (unsigned len = 128; len >= 2; len >>= 1) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      const std::int16_t zeta = kZetas[k++];
      for (unsigned j = start; j < start + len; ++j) {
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
