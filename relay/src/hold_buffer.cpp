/*
 * Holds each packet once in all_, oldest first, so eviction by global age or total bytes takes
 * from its front. Each Room keeps a deque of iterators into all_ for per-room reads and per-room
 * eviction. drop_oldest_of is the single removal path: it keeps both byte counters in step and
 * erases a room once it is empty, so rooms_ lists only rooms that hold packets.
 */
#include "hold_buffer.hpp"

#include "room_names.hpp"

namespace quellmar::relay {

std::int64_t HoldBuffer::hold_ms_for(std::string_view room) const {
  return classify_room(room) == RoomKind::Presence ? limits_.presence_hold_ms : limits_.hold_ms;
}

// Assumes the room is non-empty. The room's front is also an entry of all_, so both views lose the
// same node.
void HoldBuffer::drop_oldest_of(std::unordered_map<std::string, Room>::iterator room) {
  auto entry = room->second.entries.front();
  room->second.entries.pop_front();
  room->second.bytes -= entry->cost;
  total_bytes_ -= entry->cost;
  all_.erase(entry);
  if (room->second.entries.empty()) rooms_.erase(room);
}

void HoldBuffer::add(std::string_view room_name, std::uint64_t sender, Frame frame,
                     std::int64_t now_ms) {
  // A 1000-byte frame costs 1128. A frame too large for either bound alone is refused before
  // anything is evicted.
  const std::size_t cost = frame->size() + kEntryOverhead;
  if (cost > limits_.room_bytes || cost > limits_.total_bytes) return;

  auto room = rooms_.try_emplace(std::string(room_name)).first;
  while (!room->second.entries.empty() && room->second.bytes + cost > limits_.room_bytes)
    drop_oldest_of(room);
  // The room may have been erased above; make sure it exists again.
  room = rooms_.try_emplace(std::string(room_name)).first;
  // Freeing total space may take from any room, including this one, which is why the room is
  // looked up again below.
  while (total_bytes_ + cost > limits_.total_bytes && !all_.empty()) {
    auto oldest_room = rooms_.find(*all_.front().room);
    drop_oldest_of(oldest_room);
  }
  room = rooms_.try_emplace(std::string(room_name)).first;

  // The entry points at the map's key. unordered_map keys do not move on rehash, and the room
  // exists as long as any of its entries does.
  all_.push_back(Entry{&room->first, sender, now_ms, std::move(frame), cost});
  room->second.entries.push_back(std::prev(all_.end()));
  room->second.bytes += cost;
  total_bytes_ += cost;
}

std::vector<Frame> HoldBuffer::held_for(std::string_view room_name, std::uint64_t reader,
                                        std::int64_t now_ms) const {
  std::vector<Frame> out;
  const auto room = rooms_.find(std::string(room_name));
  if (room == rooms_.end()) return out;
  // Presence rooms use the shorter hold. With now 100000 and 30000 ms, an entry stamped exactly
  // 70000 is no longer returned.
  const std::int64_t oldest_ok = now_ms - hold_ms_for(room_name);
  for (const auto& entry : room->second.entries)
    if (entry->at_ms > oldest_ok && entry->sender != reader) out.push_back(entry->frame);
  return out;
}

void HoldBuffer::expire(std::int64_t now_ms) {
  while (!all_.empty() && all_.front().at_ms <= now_ms - limits_.hold_ms)
    drop_oldest_of(rooms_.find(*all_.front().room));
  auto presence = rooms_.find(std::string(kPresenceRoom));
  const std::int64_t oldest_ok = now_ms - limits_.presence_hold_ms;
  // The loop breaks after the last presence entry because dropping it erases the room, and the
  // iterator would then dangle.
  while (presence != rooms_.end() && presence->second.entries.front()->at_ms <= oldest_ok) {
    const bool last = presence->second.entries.size() == 1;
    drop_oldest_of(presence);
    if (last) break;
  }
}

void HoldBuffer::clear() {
  rooms_.clear();
  all_.clear();
  total_bytes_ = 0;
}

std::size_t HoldBuffer::room_bytes(std::string_view room) const {
  const auto it = rooms_.find(std::string(room));
  return it == rooms_.end() ? 0 : it->second.bytes;
}

std::vector<std::string> HoldBuffer::rooms() const {
  std::vector<std::string> names;
  names.reserve(rooms_.size());
  for (const auto& [name, room] : rooms_) names.push_back(name);
  return names;
}

}  // namespace quellmar::relay
