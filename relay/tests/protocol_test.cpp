/*
 * Tests how the relay protocol reads client text and writes outbound text. parse_inbound turns
 * client text into a JoinMsg, a PacketMsg or an IgnoredMsg. The frame builders and the *_json
 * builders produce the outbound text. The cases check that a join accepts "room" or "chatHash",
 * that a packet keeps seq and payload as raw JSON text, and that malformed input is ignored. They
 * also check that replay marking leaves the payload a valid object. The last test runs every
 * one-byte variant of a valid packet through parsing and frame building, then re-scans each frame
 * with json::scan_object.
 */
#include "protocol.hpp"

#include <gtest/gtest.h>

#include "json_scan.hpp"
#include "room_names.hpp"

namespace quellmar::relay {
namespace {

// Room of 64 'a' characters; the ignore cases reject 129 characters, so this length is accepted.
const std::string kRoom(64, 'a');

TEST(Protocol, ReadsBothJoinForms) {
  struct Case {
    std::string text;
    std::string room;
    std::string nick;
  };
  const Case cases[] = {
      {R"({"type":"join","chatHash":"abc","nick":"Bob"})", "abc", "Bob"},
      {R"({"type":"join","room":"__req__0011"})", "__req__0011", ""},
      {R"({"type":"join","room":"r1","chatHash":"r2","nick":"N"})", "r2", "N"},
      {R"({"type":"join","chatHash":"\u0061bc","nick":"Zo\u00eb"})", "abc", "Zo\xC3\xAB"},
  };
  for (const auto& c : cases) {
    const auto msg = parse_inbound(c.text);
    const auto* join = std::get_if<JoinMsg>(&msg);
    // ASSERT ends the test on a non-join, so the dereferences below never see null.
    ASSERT_NE(join, nullptr) << c.text;
    EXPECT_EQ(join->room, c.room);
    EXPECT_EQ(join->nick, c.nick);
  }
}

TEST(Protocol, ReadsPacketKeepingSeqAndPayloadText) {
  const std::string text =
      R"({"type":"packet","chatHash":")" + kRoom + R"(","seq":12,"payload":{"iv":"00","_p":"aa"}})";
  const auto msg = parse_inbound(text);
  const auto* packet = std::get_if<PacketMsg>(&msg);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->room, kRoom);
  // seq is kept as its digit text, not a number, so it is written back byte for byte.
  EXPECT_EQ(packet->seq, "12");
  // The payload is the object's source text, with member order and spacing intact.
  EXPECT_EQ(packet->payload, R"({"iv":"00","_p":"aa"})");
}

TEST(Protocol, IgnoresMalformedUnknownAndWronglyTypedMessages) {
  const std::string long_room(129, 'r');
  const std::string long_nick(65, 'n');
  // Each entry fails for one reason. It may not be an object, or lack a string type, or use "JOIN"
  // in the wrong case. The room may be missing, non-string, empty, hold whitespace or non-ASCII,
  // or be 129 characters long. The nick may be non-string, 65 characters, or hold a newline. A
  // packet may lack seq or payload, quote seq, have a non-object payload, use "room", or have a
  // 41-digit seq.
  const std::string cases[] = {
      "not json",
      "[]",
      R"({"chatHash":"r","nick":"n"})",
      R"({"type":1,"chatHash":"r"})",
      R"({"type":"hello","chatHash":"r"})",
      R"({"type":"JOIN","chatHash":"r"})",
      R"({"type":"join"})",
      R"({"type":"join","chatHash":5})",
      R"({"type":"join","chatHash":""})",
      R"({"type":"join","chatHash":"with space"})",
      R"({"type":"join","chatHash":"tab\there"})",
      R"({"type":"join","chatHash":"caf\u00e9"})",
      R"({"type":"join","chatHash":")" + long_room + R"("})",
      R"({"type":"join","chatHash":"r","nick":7})",
      R"({"type":"join","chatHash":"r","nick":")" + long_nick + R"("})",
      R"({"type":"join","chatHash":"r","nick":"a\nb"})",
      R"({"type":"packet","chatHash":"r","seq":1})",
      R"({"type":"packet","chatHash":"r","payload":{}})",
      R"({"type":"packet","chatHash":"r","seq":"1","payload":{}})",
      R"({"type":"packet","chatHash":"r","seq":1,"payload":"text"})",
      R"({"type":"packet","chatHash":"r","seq":1,"payload":[1]})",
      R"({"type":"packet","chatHash":"r","seq":1,"payload":null})",
      R"({"type":"packet","room":"r","seq":1,"payload":{}})",
      R"({"type":"packet","chatHash":"r","seq":1)" + std::string(40, '0') + R"(,"payload":{}})",
  };
  for (const auto& c : cases)
    EXPECT_TRUE(std::holds_alternative<IgnoredMsg>(parse_inbound(c))) << c;
}

TEST(Protocol, PacketFramesCarryTheFieldsUnchanged) {
  const std::string payload = R"({"iv":"0a","ct":"ff","type":"text","_p":"aaaa"})";
  // false means no replay marking: seq "7" is written unquoted and the payload is spliced in
  // unchanged.
  const auto frame = packet_frame(kRoom, "7", payload, false);
  EXPECT_EQ(*frame, R"({"type":"packet","chatHash":")" + kRoom + R"(","seq":7,"payload":)" + payload + "}");
}

TEST(Protocol, ReplayedFramesMarkThePayloadAndStayValid) {
  struct Case {
    std::string payload;
    std::string want;
  };
  // Marking adds "replayed":true before the closing brace, or alone when the object is empty or
  // only whitespace. An existing "replayed" member is kept, so the key appears twice and
  // json::find is expected to yield the later true.
  const Case cases[] = {
      {R"({"a":1})", R"({"a":1,"replayed":true})"},
      {"{}", R"({"replayed":true})"},
      {"{ \n }", R"({"replayed":true})"},
      {R"({"replayed":false})", R"({"replayed":false,"replayed":true})"},
  };
  for (const auto& c : cases) {
    const auto frame = packet_frame("r", "1", c.payload, true);
    // The whole frame is scanned again to show the spliced payload still leaves one well-formed
    // object.
    const auto members = json::scan_object(*frame);
    ASSERT_TRUE(members) << *frame;
    EXPECT_EQ(json::find(*members, "payload")->raw, c.want);
    const auto inner = json::scan_object(c.want);
    ASSERT_TRUE(inner);
    EXPECT_EQ(json::find(*inner, "replayed")->raw, "true");
  }
}

TEST(Protocol, ControlFramesAreValidJsonWithTheirFields) {
  // Counts are written as bare numbers, peer_left escapes the quote in the nick as \", and flush's
  // next keeps the full 64-bit value.
  EXPECT_EQ(*joined_frame(2, 5), R"({"type":"joined","peers":2,"online":5})");
  EXPECT_EQ(*peer_joined_frame(3, 4), R"({"type":"peer_joined","peers":3,"online":4})");
  EXPECT_EQ(*peer_left_frame("Bo\"b", 1, 2),
            R"({"type":"peer_left","nick":"Bo\"b","peers":1,"online":2})");
  EXPECT_EQ(*flush_frame(1700000000000), R"({"type":"flush","next":1700000000000})");
}

TEST(Protocol, ApiAnswersHaveTheirFields) {
  // stats_json takes its fields in the order online, messages, chats, uptime_s, next_flush_ts. In
  // the ledger, non-ASCII bytes in chatHash pass through unescaped and seq is written as a number.
  EXPECT_EQ(stats_json({3, 10, 2, 61, 1700000000000}),
            R"({"ok":true,"online":3,"messages":10,"chats":2,"uptime_s":61,"next_flush_ts":1700000000000})");
  EXPECT_EQ(ledger_json({}), R"({"ok":true,"entries":[]})");
  EXPECT_EQ(ledger_json({{"abc\xE2\x80\xA6", "4", 512, 99}}),
            "{\"ok\":true,\"entries\":[{\"chatHash\":\"abc\xE2\x80\xA6\",\"seq\":4,\"bytes\":512,"
            "\"timestamp\":99}]}");
}

}  // namespace
}  // namespace quellmar::relay

namespace quellmar::relay {
namespace {

// Every single-byte change of a valid packet either is ignored or still
// yields frames that are one well-formed object naming a valid room: no
// input can make the relay send broken JSON or leak into another member.
TEST(Protocol, MutatedPacketsNeverYieldBrokenFrames) {
  // The payload nests an array, an object and an escaped quote, so mutations land inside strings,
  // escapes and nesting.
  const std::string valid =
      R"({"type":"packet","chatHash":"room1","seq":3,"payload":{"iv":"0a","x":[1,{"y":"z\"q"}],"_p":"aa"}})";
  // The replacements cover every JSON structural character, a space, a digit, a letter, a control
  // byte, and 0xff, which is never valid UTF-8.
  const char replacements[] = {'"', '\\', '{', '}', '[', ']', ',', ':', 'x', '0', ' ', '\x01', '\xff'};
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    // Each position gives 14 inputs: the string with that byte deleted, plus one substitution per
    // replacement.
    std::vector<std::string> variants = {valid.substr(0, i) + valid.substr(i + 1)};
    for (const char r : replacements) {
      std::string v = valid;
      v[i] = r;
      variants.push_back(v);
    }
    for (const auto& v : variants) {
      const auto msg = parse_inbound(v);
      const auto* packet = std::get_if<PacketMsg>(&msg);
      if (!packet) continue;
      ++accepted;
      EXPECT_TRUE(valid_room_name(packet->room)) << v;
      // Both replay modes are built, because marking splices text into the payload and could break
      // the frame.
      for (const bool replayed : {false, true}) {
        const auto frame = packet_frame(packet->room, packet->seq, packet->payload, replayed);
        const auto members = json::scan_object(*frame);
        ASSERT_TRUE(members) << v << " -> " << *frame;
        EXPECT_EQ(json::decode_string(json::find(*members, "chatHash")->raw), packet->room);
        EXPECT_EQ(json::find(*members, "payload")->kind, json::Kind::Object);
      }
    }
  }
  // Some variants stay valid, such as a byte swapped for itself, so at least one must be accepted;
  // otherwise the checks above would pass with nothing tested.
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace quellmar::relay
