/*
 * Drives RelayHub through connect, receive, disconnect and flush, with explicit millisecond times.
 * RecordingOutbox captures every outbound frame per recipient. Each test connects ids and sends
 * raw JSON built by the join and packet helpers. It then drains each member's frames with take and
 * reads fields with the JSON scanner. The tests cover fan-out without echo, join answers and peer
 * notices, and replay of held packets for five minutes. They also cover leave notices, a flush
 * that wipes state and mutes the older sockets, statistics that skip "__" rooms, the per-socket
 * room bound, and ignoring garbage or unknown senders.
 */
#include "relay_hub.hpp"

#include <gtest/gtest.h>

#include <map>

#include "json_scan.hpp"

namespace quellmar::relay {
namespace {

// kT0 % 3'600'000 is 800'000, so with the hourly period the first flush falls at kT0 + 2'800'000.
constexpr std::int64_t kT0 = 1'700'000'000'000;
const std::string kChat(64, 'c');

// Records what the hub hands out, per recipient.
class RecordingOutbox final : public Outbox {
 public:
  // Frames are kept as text copies, so assertions compare plain strings.
  void send(MemberId to, const Frame& frame) override { got[to].push_back(*frame); }
  // take returns one member's frames and empties the list, so each check sees only frames since
  // the last drain. Through map operator[], it also inserts an empty entry for an unseen id.
  std::vector<std::string> take(MemberId id) { return std::exchange(got[id], {}); }
  void clear() { got.clear(); }
  std::map<MemberId, std::vector<std::string>> got;
};

std::string join(const std::string& room, const std::string& nick = "N") {
  return R"({"type":"join","chatHash":")" + room + R"(","nick":")" + nick + R"("})";
}
std::string packet(const std::string& room, const std::string& seq, const std::string& payload) {
  return R"({"type":"packet","chatHash":")" + room + R"(","seq":)" + seq + R"(,"payload":)" + payload + "}";
}
std::string field(const std::string& frame, const std::string& name) {
  const auto members = json::scan_object(frame);
  if (!members) return "<invalid>";
  const auto* m = json::find(*members, name);
  return m ? std::string(m->raw) : "<none>";
}

class HubTest : public ::testing::Test {
 protected:
  // The hub's clock starts at kT0; uptime and the next flush time are reckoned from it.
  HubTest() : hub(config(), out, kT0) {}
  static HubConfig config() {
    HubConfig c;
    // A bound of three lets RoomsPerSocketAreBounded reach the limit with four joins.
    c.max_rooms_per_socket = 3;
    c.flush_period_ms = 3600 * 1000;
    return c;
  }
  void connect(std::initializer_list<MemberId> ids) {
    for (auto id : ids) hub.connect(id);
  }
  RecordingOutbox out;
  RelayHub hub;
};

TEST_F(HubTest, PacketReachesEveryOtherMemberUnchangedAndNeverTheSender) {
  connect({1, 2, 3, 4});
  // Member 4 sits in another room to show that fan-out stays within a room. The clear drops the
  // join replies, so only the packet's frames remain.
  for (MemberId id : {1, 2, 3}) hub.receive(id, join(kChat), kT0);
  hub.receive(4, join("other"), kT0);
  out.clear();

  const std::string payload = R"({"iv":"00","ct":"11","type":"text","_p":"aaaa"})";
  hub.receive(1, packet(kChat, "42", payload), kT0 + 1);
  EXPECT_TRUE(out.take(1).empty()) << "no echo";
  EXPECT_TRUE(out.take(4).empty()) << "other rooms hear nothing";
  for (MemberId id : {2, 3}) {
    const auto got = out.take(id);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(field(got[0], "type"), "\"packet\"");
    EXPECT_EQ(field(got[0], "chatHash"), "\"" + kChat + "\"");
    EXPECT_EQ(field(got[0], "seq"), "42");
    EXPECT_EQ(field(got[0], "payload"), payload);
  }
}

TEST_F(HubTest, JoinAnswersWithCountsAndTellsTheOthers) {
  connect({1, 2, 3});
  hub.receive(1, join(kChat), kT0);
  // peers counts members of the room; online counts connected sockets, including those in no room.
  EXPECT_EQ(out.take(1), std::vector<std::string>{R"({"type":"joined","peers":1,"online":3})"});
  // A join that names the room through "room" enters the same room as chatHash.
  hub.receive(2, R"({"type":"join","room":")" + kChat + R"("})", kT0);
  EXPECT_EQ(out.take(2), std::vector<std::string>{R"({"type":"joined","peers":2,"online":3})"});
  EXPECT_EQ(out.take(1), std::vector<std::string>{R"({"type":"peer_joined","peers":2,"online":3})"});
  // Joining again is answered but is nobody's news.
  hub.receive(2, join(kChat), kT0);
  EXPECT_EQ(out.take(2), std::vector<std::string>{R"({"type":"joined","peers":2,"online":3})"});
  EXPECT_TRUE(out.take(1).empty());
}

TEST_F(HubTest, HeldPacketsComeAgainOnEveryJoinMarkedReplayed) {
  connect({1, 2});
  hub.receive(1, join(kChat), kT0);
  hub.receive(1, packet(kChat, "1", R"({"n":1})"), kT0 + 1);
  hub.receive(1, packet(kChat, "2", R"({"n":2})"), kT0 + 2);
  out.clear();

  // Replay happens on every join, not only the first. Each round gives joined first, then both
  // held packets in the order they were sent.
  for (int round = 0; round < 2; ++round) {
    hub.receive(2, join(kChat), kT0 + 10 + round);
    const auto got = out.take(2);
    ASSERT_EQ(got.size(), 3u) << "round " << round;
    EXPECT_EQ(field(got[0], "type"), "\"joined\"") << "joined comes first";
    EXPECT_EQ(field(got[1], "payload"), R"({"n":1,"replayed":true})");
    EXPECT_EQ(field(got[2], "payload"), R"({"n":2,"replayed":true})");
    EXPECT_EQ(field(got[2], "seq"), "2");
  }
  // Drains member 1's frames so the next check sees only what its own rejoin produces.
  out.take(1);  // the peer_joined of member 2
  // The sender joining again gets its own packets not back.
  hub.receive(1, join(kChat), kT0 + 20);
  // Only the joined frame arrives: the packets member 1 sent are not replayed to it.
  EXPECT_EQ(out.take(1).size(), 1u);
  // Five minutes later nothing is held any more.
  hub.receive(2, join(kChat), kT0 + 2 + 5 * 60 * 1000);
  EXPECT_EQ(out.take(2).size(), 1u);
}

TEST_F(HubTest, LeavingTellsTheRemainingMembersTheNick) {
  connect({1, 2, 3});
  hub.receive(1, join(kChat, "Ann"), kT0);
  hub.receive(2, join(kChat, "Bob"), kT0);
  hub.receive(3, join("solo", "Cy"), kT0);
  out.clear();
  hub.disconnect(1);
  EXPECT_EQ(out.take(2),
            std::vector<std::string>{R"({"type":"peer_left","nick":"Ann","peers":1,"online":2})"});
  hub.disconnect(3);
  // Cy was alone in "solo", so its leave notifies nobody.
  EXPECT_TRUE(out.got.empty() || out.take(3).empty());
  EXPECT_EQ(hub.online(), 1u);
  // Disconnecting an id that is already gone leaves online unchanged.
  hub.disconnect(3);  // twice is harmless
  EXPECT_EQ(hub.online(), 1u);
}

TEST_F(HubTest, FlushWipesEveryStoreNotifiesAndSilencesTheOldSockets) {
  connect({1, 2});
  hub.receive(1, join(kChat), kT0);
  hub.receive(2, join(kChat), kT0);
  hub.receive(1, packet(kChat, "1", "{}"), kT0 + 1);
  out.clear();

  // Next hour boundary after kT0: kT0 - 800'000 + 3'600'000, that is kT0 + 2'800'000.
  const std::int64_t flush_at = kT0 - kT0 % 3'600'000 + 3'600'000;
  // flush returns the ids of sockets to close and sends each a flush frame naming the boundary one
  // period later.
  const auto to_close = hub.flush(flush_at);
  EXPECT_EQ(to_close.size(), 2u);
  for (MemberId id : {1, 2})
    EXPECT_EQ(out.take(id), std::vector<std::string>{R"({"type":"flush","next":)" +
                                                     std::to_string(flush_at + 3'600'000) + "}"});
  EXPECT_EQ(hub.hold().packet_count(), 0u);
  EXPECT_EQ(hub.registry().room_count(), 0u);
  EXPECT_EQ(hub.ledger_json(flush_at), R"({"ok":true,"entries":[]})");

  // Until their close, the old sockets are not heard: nothing they send is held.
  hub.receive(1, join(kChat), flush_at + 1);
  hub.receive(1, packet(kChat, "2", "{}"), flush_at + 1);
  EXPECT_TRUE(out.got.empty() || out.take(1).empty());
  EXPECT_EQ(hub.hold().packet_count(), 0u);
  // A flush just after the first finds nobody left to tell, because members 1 and 2 were already
  // told.
  EXPECT_TRUE(hub.flush(flush_at + 1).empty()) << "a socket is told once";

  // A socket that arrives after the flush works normally.
  hub.connect(3);
  hub.receive(3, join(kChat), flush_at + 2);
  EXPECT_EQ(field(out.take(3).at(0), "type"), "\"joined\"");
}

TEST_F(HubTest, StatisticsCountConversationTraffic) {
  connect({1, 2});
  hub.receive(1, join(kChat), kT0);
  hub.receive(1, join("__presence__"), kT0);
  hub.receive(1, packet(kChat, "1", "{}"), kT0);
  hub.receive(1, packet(kChat, "2", "{}"), kT0);
  hub.receive(1, packet("__presence__", "3", "{}"), kT0);
  hub.receive(2, packet("__req__00112233445566778899aabbccddeeff", "4", "{}"), kT0);
  // Member 2 joined no room, yet its packets are still accepted and counted.
  hub.receive(2, packet(std::string(64, 'd'), "5", "{}"), kT0);  // held only, nobody there

  // Packets to "__" rooms are not counted: of the five, messages is 3 (two to kChat, one to the
  // 'd' room), and chats counts those two rooms.
  const auto s = hub.stats(kT0 + 61'500);
  EXPECT_EQ(s.online, 2u);
  EXPECT_EQ(s.messages, 3u);
  EXPECT_EQ(s.chats, 2u);
  // 61'500 ms floors to 61 whole seconds.
  EXPECT_EQ(s.uptime_s, 61);
  EXPECT_EQ(s.next_flush_ts, kT0 - kT0 % 3'600'000 + 3'600'000);

  const std::string ledger = hub.ledger_json(kT0 + 1);
  // The ledger leaves out "__" rooms and shows only a prefix of each room name, so neither string
  // appears in it.
  EXPECT_EQ(ledger.find("__"), std::string::npos) << ledger;
  EXPECT_EQ(ledger.find(kChat), std::string::npos) << "only a prefix of the room";
}

TEST_F(HubTest, RoomsPerSocketAreBounded) {
  connect({1});
  for (const char* room : {"a", "b", "c", "d"}) hub.receive(1, join(room), kT0);
  // The fourth join exceeds max_rooms_per_socket of 3 and gets no reply at all.
  EXPECT_EQ(out.take(1).size(), 3u) << "the fourth join is ignored";
  EXPECT_EQ(hub.registry().rooms_of(1), 3u);
}

TEST_F(HubTest, GarbageChangesNothingAndUnknownSocketsAreNotHeard) {
  connect({1, 2});
  hub.receive(2, join(kChat), kT0);
  out.clear();
  // Also includes types only the server sends (flush, joined) and 1000 nested '[', all of which
  // must change nothing.
  const std::string garbage[] = {
      "", "{", "null", R"({"type":"packet"})", R"({"type":"packet","chatHash":")" + kChat + R"(","seq":1,"payload":"x"})",
      R"({"type":"flush","next":1})", R"({"type":"joined","peers":9})", std::string(1000, '['),
  };
  for (const auto& g : garbage) hub.receive(1, g, kT0);
  // Id 99 was never connected, so even a well-formed packet is dropped and not held.
  hub.receive(99, packet(kChat, "1", "{}"), kT0);  // never connected
  EXPECT_TRUE(out.got.empty());
  EXPECT_EQ(hub.hold().packet_count(), 0u);
}

}  // namespace
}  // namespace quellmar::relay
