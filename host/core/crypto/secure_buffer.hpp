/*
 * Owns key bytes in a vector that is cleansed on destruction and before reassignment, while
 * WipeOnExit cleanses a caller's fixed-size object when its scope ends. Copies are deleted so
 * secret bytes live in one buffer only; moves take the storage and leave the source empty.
 */
#pragma once
// Byte buffers for key material: wiped with OPENSSL_cleanse when they go away.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quellmar::crypto {

class SecureBuffer {
public:
  SecureBuffer() = default;
  explicit SecureBuffer(std::size_t size) : bytes_(size, 0) {}
  SecureBuffer(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
  explicit SecureBuffer(std::span<const std::uint8_t> data) : bytes_(data.begin(), data.end()) {}

  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  // Moving the vector transfers its storage; clear() then leaves the source empty, so its
  // destructor has nothing to wipe.
  SecureBuffer(SecureBuffer&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecureBuffer& operator=(SecureBuffer&& other) noexcept {
    if (this != &other) {
      // The old contents are cleansed before their storage is released by the move assignment.
      wipe();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  ~SecureBuffer() { wipe(); }

  // Zeroes the contents; the size stays.
  void wipe() noexcept {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }

  // Growing must not leave a stale copy behind in freed memory.
  void resize(std::size_t size) {
    // Within capacity the vector does not reallocate, so no copy of the bytes is left elsewhere.
    if (size <= bytes_.capacity()) {
      bytes_.resize(size, 0);
      return;
    }
    // Past capacity the bytes go to a fresh vector first, the old storage is cleansed, and the
    // swap hands it to grown, which frees it when it leaves scope.
    std::vector<std::uint8_t> grown(size, 0);
    std::copy(bytes_.begin(), bytes_.end(), grown.begin());
    wipe();
    bytes_.swap(grown);
  }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes_[i]; }
  std::span<std::uint8_t> span() noexcept { return bytes_; }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  auto begin() noexcept { return bytes_.begin(); }
  auto end() noexcept { return bytes_.end(); }
  auto begin() const noexcept { return bytes_.begin(); }
  auto end() const noexcept { return bytes_.end(); }

private:
  std::vector<std::uint8_t> bytes_;
};

// Wipes a fixed-size stack object (array of key bytes, scalar) when the scope ends.
template <typename T>
class WipeOnExit {
public:
  explicit WipeOnExit(T& object) noexcept : object_(object) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  // Clears sizeof(T) bytes at the object's address; for a type holding pointers, only the pointers
  // are cleared.
  ~WipeOnExit() { OPENSSL_cleanse(&object_, sizeof(T)); }

private:
  T& object_;
};

}  // namespace quellmar::crypto
