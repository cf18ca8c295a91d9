/*
 * Keeps two maps in step: rooms_ from a room to its members and nicks, and joined_ from a member
 * to the rooms it joined. leave_all uses joined_ to find a member's rooms without scanning every
 * room. join checks for an existing membership first, so a repeat never counts against the
 * per-member room limit. clear empties both maps together.
 */
#include "room_registry.hpp"

namespace quellmar::relay {

RoomRegistry::JoinResult RoomRegistry::join(const std::string& room, MemberId member,
                                            std::string nick) {
  auto existing = rooms_.find(room);
  if (existing != rooms_.end()) {
    auto m = existing->second.find(member);
    if (m != existing->second.end()) {
      // Overwrites the stored nick even when the new one is empty.
      m->second = std::move(nick);
      return JoinResult::AlreadyMember;
    }
  }
  // operator[] creates an entry; a refusal erases it again if empty, so joined_ never keeps an
  // empty list, as happens when max_rooms_ is 0.
  auto& rooms = joined_[member];
  if (rooms.size() >= max_rooms_) {
    if (rooms.empty()) joined_.erase(member);
    return JoinResult::TooManyRooms;
  }
  rooms.push_back(room);
  rooms_[room].emplace(member, std::move(nick));
  return JoinResult::Joined;
}

std::vector<std::pair<std::string, std::string>> RoomRegistry::leave_all(MemberId member) {
  std::vector<std::pair<std::string, std::string>> left;
  auto joined = joined_.find(member);
  if (joined == joined_.end()) return left;
  for (auto& room : joined->second) {
    auto r = rooms_.find(room);
    if (r == rooms_.end()) continue;
    auto m = r->second.find(member);
    if (m == r->second.end()) continue;
    // The nick is moved out before the erase invalidates m.
    left.emplace_back(room, std::move(m->second));
    r->second.erase(m);
    // Emptied rooms are erased, so members() returns nullptr and room_count counts only occupied
    // rooms.
    if (r->second.empty()) rooms_.erase(r);
  }
  joined_.erase(joined);
  return left;
}

const RoomRegistry::Members* RoomRegistry::members(const std::string& room) const {
  auto r = rooms_.find(room);
  return r == rooms_.end() ? nullptr : &r->second;
}

std::size_t RoomRegistry::member_count(const std::string& room) const {
  auto r = rooms_.find(room);
  return r == rooms_.end() ? 0 : r->second.size();
}

std::size_t RoomRegistry::rooms_of(MemberId member) const {
  auto j = joined_.find(member);
  return j == joined_.end() ? 0 : j->second.size();
}

bool RoomRegistry::is_member(const std::string& room, MemberId member) const {
  auto r = rooms_.find(room);
  return r != rooms_.end() && r->second.contains(member);
}

std::vector<std::string> RoomRegistry::room_names() const {
  std::vector<std::string> names;
  names.reserve(rooms_.size());
  for (const auto& [name, members] : rooms_) names.push_back(name);
  return names;
}

void RoomRegistry::clear() {
  rooms_.clear();
  joined_.clear();
}

}  // namespace quellmar::relay
