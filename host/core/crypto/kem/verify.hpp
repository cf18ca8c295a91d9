#pragma once
// Constant-time compare and conditional move, for the implicit-rejection step.

#include <cstddef>
#include <cstdint>

namespace quellmar::kem::detail {

// Hides a value from the optimiser so that masks built from it are not turned into branches.
inline std::uint8_t value_barrier(std::uint8_t v) noexcept {
  __asm__ volatile("" : "+r"(v));
  return v;
}

// 0 when a and b are equal, 1 otherwise; time depends only on len.
[[nodiscard]] std::uint8_t ct_differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t len) noexcept;

// Copies x into r when b is 1, leaves r alone when b is 0; time depends only on len.
void ct_cmov(std::uint8_t* r, const std::uint8_t* x, std::size_t len, std::uint8_t b) noexcept;

}  // namespace quellmar::kem::detail
