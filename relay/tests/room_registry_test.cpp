/*
 * Checks how RoomRegistry tracks which member is in which room under what nickname. join answers
 * Joined, AlreadyMember or TooManyRooms, bounded by the rooms-per-member limit given to the
 * constructor. leave_all removes a member everywhere and returns (room, nick) pairs. Rooms left
 * empty are forgotten, and clear resets everything.
 */
#include "room_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quellmar::relay {
namespace {

using JR = RoomRegistry::JoinResult;

TEST(RoomRegistry, JoinCountsMembersOncePerRoom) {
  RoomRegistry reg(8);
  EXPECT_EQ(reg.join("r", 1, "Ann"), JR::Joined);
  EXPECT_EQ(reg.join("r", 2, "Bob"), JR::Joined);
  // A repeated join adds neither a member nor a room, but it replaces the stored nickname.
  EXPECT_EQ(reg.join("r", 1, "Ann2"), JR::AlreadyMember);
  EXPECT_EQ(reg.member_count("r"), 2u);
  EXPECT_EQ(reg.rooms_of(1), 1u);
  EXPECT_EQ(reg.members("r")->at(1), "Ann2") << "a repeated join takes the newer nickname";
  EXPECT_EQ(reg.members("other"), nullptr);
}

TEST(RoomRegistry, LeaveAllReportsEachRoomWithItsNickAndForgetsEmptyRooms) {
  RoomRegistry reg(8);
  reg.join("a", 1, "Ann");
  reg.join("b", 1, "AnnB");
  reg.join("b", 2, "Bob");
  auto left = reg.leave_all(1);
  // The order of leave_all's result is not relied on, so it is sorted before comparing.
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], (std::pair<std::string, std::string>{"a", "Ann"}));
  EXPECT_EQ(left[1], (std::pair<std::string, std::string>{"b", "AnnB"}));
  EXPECT_EQ(reg.members("a"), nullptr);
  EXPECT_EQ(reg.member_count("b"), 1u);
  EXPECT_FALSE(reg.is_member("b", 1));
  EXPECT_TRUE(reg.leave_all(1).empty()) << "leaving twice is harmless";
  EXPECT_EQ(reg.room_count(), 1u);
}

TEST(RoomRegistry, RoomsPerMemberAreBounded) {
  RoomRegistry reg(2);
  EXPECT_EQ(reg.join("a", 1, ""), JR::Joined);
  EXPECT_EQ(reg.join("b", 1, ""), JR::Joined);
  // The bound of 2 is reached; the refused join does not create room "c", as the check two lines
  // down shows.
  EXPECT_EQ(reg.join("c", 1, ""), JR::TooManyRooms);
  EXPECT_EQ(reg.join("a", 1, ""), JR::AlreadyMember) << "rejoining a room is not a new room";
  EXPECT_EQ(reg.members("c"), nullptr);
  EXPECT_EQ(reg.join("c", 2, ""), JR::Joined) << "the bound is per member";
  reg.leave_all(1);
  // leave_all frees the member's room slots, so the earlier refusal no longer applies.
  EXPECT_EQ(reg.join("c", 1, ""), JR::Joined);
}

TEST(RoomRegistry, ClearEmptiesEverything) {
  RoomRegistry reg(4);
  reg.join("a", 1, "x");
  reg.clear();
  EXPECT_EQ(reg.room_count(), 0u);
  EXPECT_EQ(reg.rooms_of(1), 0u);
  EXPECT_TRUE(reg.leave_all(1).empty());
}

}  // namespace
}  // namespace quellmar::relay
