/*
 * Tests HoldBuffer, which keeps recent frames per room together with their sender and time. A read
 * returns every unexpired frame except the reader's own and removes nothing. Frames expire after
 * 300,000 ms, or 30,000 ms in the presence room. A per-room bound and a total bound evict the
 * oldest frames first, and each entry is charged its text size plus kEntryOverhead.
 */
#include "hold_buffer.hpp"

#include <gtest/gtest.h>

namespace quellmar::relay {
namespace {

constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr std::size_t kOverhead = HoldBuffer::kEntryOverhead;

Frame frame(const std::string& text) { return std::make_shared<const std::string>(text); }

std::vector<std::string> texts(const std::vector<Frame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(*f);
  return out;
}

using Texts = std::vector<std::string>;

// Limits large enough that no test reaches them unless it lowers one.
HoldBuffer::Limits roomy() {
  HoldBuffer::Limits l;
  l.room_bytes = 1 << 20;
  l.total_bytes = 4 << 20;
  return l;
}

TEST(HoldBuffer, KeepsPacketsForFiveMinutesThenDropsThem) {
  HoldBuffer hold(roomy());
  hold.add("r", 1, frame("p1"), kT0);
  hold.add("r", 1, frame("p2"), kT0 + 60'000);
  struct Case {
    std::int64_t at;
    Texts want;
  };
  // A packet is gone once now minus its time reaches 300,000 ms. p1 still shows at kT0 + 299,999
  // and is gone at kT0 + 300,000, while p2, added 60,000 ms later, goes at kT0 + 360,000.
  const Case cases[] = {
      {kT0, {"p1", "p2"}},
      {kT0 + 299'999, {"p1", "p2"}},
      {kT0 + 300'000, {"p2"}},
      {kT0 + 359'999, {"p2"}},
      {kT0 + 360'000, {}},
  };
  // Reader 9 sent nothing, so it sees every unexpired packet.
  for (const auto& c : cases) EXPECT_EQ(texts(hold.held_for("r", 9, c.at)), c.want) << c.at;

  hold.expire(kT0 + 300'000);
  EXPECT_EQ(hold.packet_count(), 1u);
  hold.expire(kT0 + 360'000);
  EXPECT_EQ(hold.packet_count(), 0u);
  EXPECT_EQ(hold.total_bytes(), 0u);
  EXPECT_FALSE(hold.holds("r"));
}

TEST(HoldBuffer, EveryReadGivesThePacketsAgainButNeverToTheirSender) {
  HoldBuffer hold(roomy());
  hold.add("r", 1, frame("from1"), kT0);
  hold.add("r", 2, frame("from2"), kT0 + 1);
  hold.add("other", 2, frame("elsewhere"), kT0 + 2);
  // Reading twice gives the same packets, and each sender is left out of its own view.
  EXPECT_EQ(texts(hold.held_for("r", 3, kT0 + 10)), (Texts{"from1", "from2"}));
  EXPECT_EQ(texts(hold.held_for("r", 3, kT0 + 20)), (Texts{"from1", "from2"}));
  EXPECT_EQ(texts(hold.held_for("r", 1, kT0 + 10)), (Texts{"from2"}));
  EXPECT_EQ(texts(hold.held_for("r", 2, kT0 + 10)), (Texts{"from1"}));
  EXPECT_TRUE(hold.held_for("nobody", 3, kT0).empty());
}

TEST(HoldBuffer, PresenceIsHeldOnlyBriefly) {
  HoldBuffer hold(roomy());
  hold.add("__presence__", 1, frame("here"), kT0);
  hold.add("r", 1, frame("msg"), kT0);
  // Presence expires at 30,000 ms, while a packet added in r at the same time stays.
  EXPECT_EQ(texts(hold.held_for("__presence__", 2, kT0 + 29'999)), Texts{"here"});
  EXPECT_TRUE(hold.held_for("__presence__", 2, kT0 + 30'000).empty());
  hold.expire(kT0 + 30'000);
  EXPECT_FALSE(hold.holds("__presence__"));
  EXPECT_TRUE(hold.holds("r"));
}

TEST(HoldBuffer, RoomBoundEvictsTheRoomsOldestFirst) {
  HoldBuffer::Limits l = roomy();
  // Each "packet-Nxx" is 10 bytes, so the room fits three, and the fourth and fifth adds evict
  // packet-0xx and packet-1xx.
  l.room_bytes = 3 * (10 + kOverhead);
  HoldBuffer hold(l);
  for (int i = 0; i < 5; ++i) hold.add("r", 1, frame("packet-" + std::to_string(i) + "xx"), kT0 + i);
  hold.add("s", 1, frame("keep"), kT0);
  EXPECT_EQ(texts(hold.held_for("r", 9, kT0 + 10)),
            (Texts{"packet-2xx", "packet-3xx", "packet-4xx"}));
  EXPECT_LE(hold.room_bytes("r"), l.room_bytes);
  EXPECT_EQ(texts(hold.held_for("s", 9, kT0 + 10)), Texts{"keep"});
}

TEST(HoldBuffer, TotalBoundEvictsTheOldestOfAllRooms) {
  HoldBuffer::Limits l = roomy();
  // Fits three 2-byte packets across all rooms. Adding c1 evicts a1, the oldest overall, even
  // though c is the room being added to.
  l.total_bytes = 3 * (2 + kOverhead);
  HoldBuffer hold(l);
  hold.add("a", 1, frame("a1"), kT0);
  hold.add("b", 1, frame("b1"), kT0 + 1);
  hold.add("a", 1, frame("a2"), kT0 + 2);
  hold.add("c", 1, frame("c1"), kT0 + 3);
  EXPECT_EQ(texts(hold.held_for("a", 9, kT0 + 5)), Texts{"a2"});
  EXPECT_EQ(texts(hold.held_for("b", 9, kT0 + 5)), Texts{"b1"});
  EXPECT_EQ(texts(hold.held_for("c", 9, kT0 + 5)), Texts{"c1"});
  EXPECT_EQ(hold.total_bytes(), 3 * (2 + kOverhead));
  hold.add("d", 1, frame("d1"), kT0 + 4);
  EXPECT_FALSE(hold.holds("b")) << "b1 was the oldest left";
  EXPECT_EQ(hold.packet_count(), 3u);
}

TEST(HoldBuffer, APacketLargerThanTheRoomBoundIsNotHeldAndEvictsNothing) {
  HoldBuffer::Limits l = roomy();
  // The bound fits a 100-byte packet exactly, so a 101-byte one is refused without evicting
  // "small" to make room.
  l.room_bytes = 100 + kOverhead;
  HoldBuffer hold(l);
  hold.add("r", 1, frame("small"), kT0);
  hold.add("r", 1, frame(std::string(101, 'x')), kT0 + 1);
  EXPECT_EQ(texts(hold.held_for("r", 9, kT0 + 2)), Texts{"small"});
}

TEST(HoldBuffer, ClearWipesEveryRoom) {
  HoldBuffer hold(roomy());
  hold.add("a", 1, frame("x"), kT0);
  hold.add("b", 1, frame("y"), kT0);
  hold.clear();
  EXPECT_EQ(hold.packet_count(), 0u);
  EXPECT_EQ(hold.total_bytes(), 0u);
  EXPECT_TRUE(hold.rooms().empty());
  // After clear the buffer takes new packets as usual.
  hold.add("a", 1, frame("z"), kT0);
  EXPECT_EQ(texts(hold.held_for("a", 9, kT0)), Texts{"z"});
}

}  // namespace
}  // namespace quellmar::relay
