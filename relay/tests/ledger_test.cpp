/*
 * Tests Ledger, which records a room label, a sequence, a size and a time for each packet. It
 * returns entries newest first, leaves presence and request rooms out, and keeps only the newest
 * entries up to a count within a time window. It also tests room name validity and classification.
 */
#include "ledger.hpp"

#include <gtest/gtest.h>

#include "room_names.hpp"

namespace quellmar::relay {
namespace {

constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr std::int64_t kWindow = 5 * 60 * 1000;
// 64 characters, so the label is cut to the first 16 characters plus a fixed suffix.
const std::string kChat = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(Ledger, ShowsOnlyALabelSeqSizeAndTimeNewestFirst) {
  Ledger ledger(100, kWindow);
  ledger.record(kChat, "1", 512, kT0);
  ledger.record(kChat, "2", 1024, kT0 + 5);
  const auto entries = ledger.recent(kT0 + 10);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "0123456789abcdef\xE2\x80\xA6");
  EXPECT_EQ(entries[0].seq, "2");
  EXPECT_EQ(entries[0].bytes, 1024u);
  EXPECT_EQ(entries[0].timestamp, kT0 + 5);
  EXPECT_EQ(entries[1].seq, "1");
}

TEST(Ledger, LeavesPresenceAndRequestRoomsOut) {
  Ledger ledger(100, kWindow);
  const std::string rooms[] = {"__presence__", "__req__0123456789abcdef0123456789abcdef",
                               "__req__anything"};
  for (const auto& room : rooms) ledger.record(room, "1", 10, kT0);
  EXPECT_TRUE(ledger.recent(kT0).empty());
  ledger.record("short", "1", 10, kT0);
  ASSERT_EQ(ledger.recent(kT0).size(), 1u);
  // A short name keeps the same suffix.
  EXPECT_EQ(ledger.recent(kT0)[0].label, "short\xE2\x80\xA6");
}

TEST(Ledger, KeepsOnlyTheWindowAndTheNewestEntries) {
  // A capacity of 3 keeps seqs 2 to 4 of five records made one second apart.
  Ledger ledger(3, kWindow);
  for (int i = 0; i < 5; ++i) ledger.record(kChat, std::to_string(i), 1, kT0 + i * 1000);
  EXPECT_EQ(ledger.size(), 3u);
  auto entries = ledger.recent(kT0 + 4000);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.front().seq, "4");
  EXPECT_EQ(entries.back().seq, "2");

  // At this time seq 3 is exactly one window old and drops, while seq 4 stays.
  EXPECT_EQ(ledger.recent(kT0 + 3000 + kWindow).size(), 1u);
  ledger.expire(kT0 + 3000 + kWindow);
  EXPECT_EQ(ledger.size(), 1u);
  ledger.clear();
  EXPECT_TRUE(ledger.recent(kT0 + 4000).empty());
}

TEST(RoomNames, ValidityAndKinds) {
  EXPECT_TRUE(valid_room_name(kChat));
  EXPECT_TRUE(valid_room_name("__presence__"));
  // Names from empty to kMaxRoomNameBytes long are tested; spaces, 0x7f and non-ASCII bytes are
  // refused.
  EXPECT_TRUE(valid_room_name(std::string(kMaxRoomNameBytes, 'x')));
  EXPECT_FALSE(valid_room_name(std::string(kMaxRoomNameBytes + 1, 'x')));
  EXPECT_FALSE(valid_room_name(""));
  EXPECT_FALSE(valid_room_name("a b"));
  EXPECT_FALSE(valid_room_name("a\x7f"));
  EXPECT_FALSE(valid_room_name("caf\xC3\xA9"));
  EXPECT_EQ(classify_room("__presence__"), RoomKind::Presence);
  EXPECT_EQ(classify_room("__req__00"), RoomKind::Request);
  EXPECT_EQ(classify_room(kChat), RoomKind::Conversation);
  // Presence needs the exact name, while any name starting with "__req__" is a request room.
  EXPECT_EQ(classify_room("__presence__x"), RoomKind::Conversation);
}

}  // namespace
}  // namespace quellmar::relay
