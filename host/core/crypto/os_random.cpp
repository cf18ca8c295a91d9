/*
 * Fills buffers from getrandom, looping until every requested byte is written; os_random_u64
 * builds on it.
 */
#include "core/crypto/os_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace quellmar::crypto {

bool os_random(std::span<std::uint8_t> out) noexcept {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom can return fewer bytes than asked, so the loop resumes at filled; EINTR is
    // retried, and any other error ends with false.
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

bool os_random_u64(std::uint64_t& out) noexcept {
  std::uint8_t bytes[sizeof out];
  if (!os_random(bytes)) return false;
  std::memcpy(&out, bytes, sizeof out);
  return true;
}

}  // namespace quellmar::crypto
