#pragma once
// Packets held per room so that a socket joining later still receives them.
// Bounded by age, by bytes per room and by bytes in total; when a bound is
// hit the oldest packets go first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol.hpp"

namespace quellmar::relay {

class HoldBuffer {
 public:
  struct Limits {
    std::int64_t hold_ms = 5 * 60 * 1000;
    // Presence older than the clients' own 25 s expiry is useless to a joiner.
    std::int64_t presence_hold_ms = 30 * 1000;
    std::size_t room_bytes = 32u << 20;
    std::size_t total_bytes = 256u << 20;
  };

  // Book-keeping cost of one held packet besides its frame, so that floods of
  // tiny packets are bounded too.
  static constexpr std::size_t kEntryOverhead = 128;

  explicit HoldBuffer(Limits limits) : limits_(limits) {}

  // `frame` is the ready-made re-delivery frame. A packet that alone exceeds
  // the room bound is not held.
  void add(std::string_view room, std::uint64_t sender, Frame frame, std::int64_t now_ms);

  // The room's packets still within their hold time, oldest first, leaving
  // out those that `reader` sent itself.
  std::vector<Frame> held_for(std::string_view room, std::uint64_t reader,
                              std::int64_t now_ms) const;

  void expire(std::int64_t now_ms);
  void clear();

  bool holds(std::string_view room) const { return rooms_.contains(std::string(room)); }
  std::size_t total_bytes() const { return total_bytes_; }
  std::size_t room_bytes(std::string_view room) const;
  std::size_t packet_count() const { return all_.size(); }
  // Names of the rooms that hold at least one packet.
  std::vector<std::string> rooms() const;

 private:
  struct Entry {
    const std::string* room;  // key in rooms_, stable while the room holds packets
    std::uint64_t sender;
    std::int64_t at_ms;
    Frame frame;
    std::size_t cost;
  };
  using EntryList = std::list<Entry>;
  struct Room {
    std::deque<EntryList::iterator> entries;  // oldest first
    std::size_t bytes = 0;
  };

  std::int64_t hold_ms_for(std::string_view room) const;
  void drop_oldest_of(std::unordered_map<std::string, Room>::iterator room);

  Limits limits_;
  EntryList all_;  // every held packet, oldest first
  std::unordered_map<std::string, Room> rooms_;
  std::size_t total_bytes_ = 0;
};

}  // namespace quellmar::relay
