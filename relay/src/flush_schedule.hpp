#pragma once
// Flushes happen at fixed moments on the wall clock: every multiple of the
// period since the Unix epoch, so that every relay with the same period
// flushes at the same instants and clients can show a countdown.

#include <cstdint>

namespace quellmar::relay {

inline constexpr std::int64_t kFlushCloseDelayMs = 3000;

class FlushSchedule {
 public:
  explicit FlushSchedule(std::int64_t period_ms) : period_ms_(period_ms > 0 ? period_ms : 1) {}

  // The first flush moment strictly after `now_ms`.
  std::int64_t next_after(std::int64_t now_ms) const {
    const std::int64_t k = now_ms >= 0 ? now_ms / period_ms_ : (now_ms - period_ms_ + 1) / period_ms_;
    return (k + 1) * period_ms_;
  }
  std::int64_t period_ms() const { return period_ms_; }

 private:
  std::int64_t period_ms_;
};

}  // namespace quellmar::relay
