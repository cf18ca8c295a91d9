#pragma once
// One of the relay's limited connection places; given back when the owning
// session ends, whichever session type holds it then.

#include <cstddef>
#include <utility>

namespace quellmar::relay {

class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  explicit ConnectionSlot(std::size_t* in_use) : in_use_(in_use) { ++*in_use_; }
  ConnectionSlot(ConnectionSlot&& other) noexcept : in_use_(std::exchange(other.in_use_, nullptr)) {}
  ConnectionSlot& operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
      release();
      in_use_ = std::exchange(other.in_use_, nullptr);
    }
    return *this;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot() { release(); }

 private:
  void release() {
    if (in_use_) --*in_use_;
    in_use_ = nullptr;
  }
  std::size_t* in_use_ = nullptr;
};

}  // namespace quellmar::relay
