#pragma once
// Random bytes from the operating system (getrandom), never from a user-space PRNG.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellmar::crypto {

// Fills `out` completely; returns false only if the kernel source fails.
[[nodiscard]] bool os_random(std::span<std::uint8_t> out) noexcept;

// A uniformly random 64-bit number, or false when the source fails.
[[nodiscard]] bool os_random_u64(std::uint64_t& out) noexcept;

}  // namespace quellmar::crypto
