#pragma once
// Counters behind /api/stats. Nothing here identifies a room or a client.

#include <cstdint>

#include "protocol.hpp"
#include "room_names.hpp"

namespace quellmar::relay {

class Stats {
 public:
  explicit Stats(std::int64_t started_ms) : started_ms_(started_ms) {}

  // Counts conversation packets only: presence and requests are traffic of
  // the relay's own service, not messages between people.
  void packet_relayed(RoomKind kind) {
    if (kind == RoomKind::Conversation) ++messages_;
  }

  std::uint64_t messages() const { return messages_; }
  std::int64_t uptime_s(std::int64_t now_ms) const {
    return now_ms > started_ms_ ? (now_ms - started_ms_) / 1000 : 0;
  }

 private:
  std::int64_t started_ms_;
  std::uint64_t messages_ = 0;
};

}  // namespace quellmar::relay
