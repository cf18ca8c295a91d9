#pragma once
// Which socket is in which room, under which nickname. Members are plain
// numbers so the registry knows nothing about sockets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quellmar::relay {

using MemberId = std::uint64_t;

class RoomRegistry {
 public:
  using Members = std::unordered_map<MemberId, std::string>;  // id -> nick

  enum class JoinResult { Joined, AlreadyMember, TooManyRooms };

  explicit RoomRegistry(std::size_t max_rooms_per_member) : max_rooms_(max_rooms_per_member) {}

  // A repeated join keeps the membership and takes the newer nickname.
  JoinResult join(const std::string& room, MemberId member, std::string nick);

  // Removes the member from every room; returns (room, nick) for each.
  std::vector<std::pair<std::string, std::string>> leave_all(MemberId member);

  // Members of `room`, or nullptr when nobody is in it.
  const Members* members(const std::string& room) const;
  std::size_t member_count(const std::string& room) const;
  std::size_t rooms_of(MemberId member) const;
  bool is_member(const std::string& room, MemberId member) const;
  std::size_t room_count() const { return rooms_.size(); }
  std::vector<std::string> room_names() const;
  void clear();

 private:
  std::size_t max_rooms_;
  std::unordered_map<std::string, Members> rooms_;
  std::unordered_map<MemberId, std::vector<std::string>> joined_;
};

}  // namespace quellmar::relay
