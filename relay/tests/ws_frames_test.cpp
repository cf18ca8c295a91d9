/*
 * Tests the WebSocket frame reader and the writer helpers. FrameReader::feed takes whole frames
 * from a buffer, reports them through Events callbacks and returns the bytes it consumed. The
 * caller keeps the rest and offers it again with more data, as read_all does. done and close_code
 * tell whether a fault or close frame ended the stream and with which code. frame_bytes_needed
 * tells how many bytes an incomplete frame wants. valid_utf8 and server_header are tested on their
 * own.
 */
#include "ws_frames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar::relay::ws {
namespace {

// A client frame as a browser would send it, masked with `key`.
std::string client_frame(std::uint8_t first_byte, std::string_view payload,
                         std::string_view key = "\x12\x34\x56\x78", int length_form = 0) {
  // The first byte holds FIN and the opcode. The second sets mask bit 0x80 with a 7-bit length, or
  // 126 or 127 followed by a 16- or 64-bit big-endian length. A nonzero length_form forces a form,
  // so non-minimal encodings can be built.
  std::string f(1, static_cast<char>(first_byte));
  const std::size_t n = payload.size();
  const int form = length_form ? length_form : n < 126 ? 1 : n < 65536 ? 2 : 3;
  if (form == 1) {
    f.push_back(static_cast<char>(0x80 | n));
  } else if (form == 2) {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n & 0xFF));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF));
  }
  f.append(key);
  // Each payload byte is XORed with key byte i mod 4, the masking client frames carry.
  for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return f;
}

// 0x81 is a final text frame and 0x01 a text fragment; 0x80 and 0x00 are the same for continuation
// frames.
std::string text(std::string_view s, bool fin = true) { return client_frame(fin ? 0x81 : 0x01, s); }
std::string cont(std::string_view s, bool fin = true) { return client_frame(fin ? 0x80 : 0x00, s); }

struct Recorder : FrameReader::Events {
  std::vector<std::string> seen;
  void on_text(std::string_view m) override { seen.push_back("text:" + std::string(m)); }
  void on_ping(std::string_view p) override { seen.push_back("ping:" + std::string(p)); }
  void on_pong() override { seen.push_back("pong"); }
};

// Feeds `wire` in pieces of `chunk` bytes the way the session does: what a
// call leaves over is offered again with the next piece behind it.
std::vector<std::string> read_all(FrameReader& reader, const std::string& wire, std::size_t chunk) {
  Recorder rec;
  std::string pending;
  // Stops once the reader is done, so bytes after a close or fault are never offered.
  for (std::size_t at = 0; at < wire.size() && !reader.done(); at += chunk) {
    pending += wire.substr(at, chunk);
    // The unconsumed tail stays in pending and gets the next chunk appended, so a frame cut
    // anywhere is reassembled.
    const std::size_t used = reader.feed(pending.data(), pending.size(), rec);
    pending.erase(0, used);
  }
  return rec.seen;
}

TEST(FrameReader, ReadsTheSameMessagesWhereverTheStreamIsCut) {
  const std::string big(70000, 'b');
  // The stream has a ping, a pong between fragments "x", "y", "z" (joined to "xyz"), and a binary
  // frame that is dropped. It also has a 70000-byte text needing the 64-bit length, and an empty
  // text that is still delivered.
  const std::string wire = text("{\"a\":1}") + client_frame(0x89, "hi") + text("x", false) +
                           client_frame(0x8A, "") + cont("y", false) + cont("z") +
                           client_frame(0x82, "binary is ignored") + text(big) + text("");
  const std::vector<std::string> want = {"text:{\"a\":1}", "ping:hi", "pong", "text:xyz",
                                         "text:" + big, "text:"};
  // Chunk sizes run from one byte to the whole wire; every cut must give the same messages.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{1000}, wire.size()}) {
    // The 1 MiB limit fits the 70000-byte message.
    FrameReader reader(1 << 20);
    EXPECT_EQ(read_all(reader, wire, chunk), want) << "pieces of " << chunk;
    EXPECT_FALSE(reader.done());
  }
}

TEST(FrameReader, TellsHowManyBytesTheIncompleteFrameNeeds) {
  FrameReader reader(1 << 20);
  Recorder rec;
  std::string wire = text(std::string(1000, 'q'));
  // A 1000-byte frame uses 126 plus a 2-byte length, so its header is 2 + 2 + 4 mask bytes = 8.
  // With 3 bytes nothing is whole, and 0 is consumed.
  EXPECT_EQ(reader.feed(wire.data(), 3, rec), 0u);
  EXPECT_EQ(reader.frame_bytes_needed(), 8u) << "header with a 16-bit length";
  EXPECT_EQ(reader.feed(wire.data(), 100, rec), 0u);
  // Once the header is readable, the need is the whole frame: 8 + 1000 = wire.size().
  EXPECT_EQ(reader.frame_bytes_needed(), wire.size());
  EXPECT_EQ(reader.feed(wire.data(), wire.size(), rec), wire.size());
  EXPECT_EQ(reader.frame_bytes_needed(), 0u);
}

TEST(FrameReader, AnswersFaultsWithTheirCloseCode) {
  const std::string bad_utf8 = "\xC3\x28";
  struct Case {
    const char* what;
    std::string wire;
    std::uint16_t code;
  };
  // The reader's limit is 100. A 101-byte frame is too big, and so are fragments of 60 + 41.
  // Lengths in a longer form than needed count as protocol errors. A close frame reports its own
  // code, here 1000, or 0 when it has none.
  const std::vector<Case> cases = {
      {"unmasked", std::string("\x81\x02hi", 4), kCloseProtocolError},
      {"reserved bit", client_frame(0xC1, "x"), kCloseProtocolError},
      {"unknown data opcode", client_frame(0x83, "x"), kCloseProtocolError},
      {"unknown control opcode", client_frame(0x8B, "x"), kCloseProtocolError},
      {"fragmented control", client_frame(0x09, "x"), kCloseProtocolError},
      {"long control", client_frame(0x89, std::string(126, 'p')), kCloseProtocolError},
      {"continuation out of nowhere", cont("x"), kCloseProtocolError},
      {"new message inside a fragmented one", text("a", false) + text("b"), kCloseProtocolError},
      {"16-bit length for a short frame", client_frame(0x81, "abc", "\0\0\0\0", 2), kCloseProtocolError},
      {"64-bit length for a medium frame", client_frame(0x81, std::string(200, 'm'), "\0\0\0\0", 3),
       kCloseProtocolError},
      {"frame over the limit", text(std::string(101, 'x')), kCloseTooBig},
      {"fragments over the limit", text(std::string(60, 'x'), false) + cont(std::string(41, 'x')),
       kCloseTooBig},
      {"binary over the limit", client_frame(0x82, std::string(101, 'x')), kCloseTooBig},
      {"invalid UTF-8", text("ok" + bad_utf8), kCloseBadPayload},
      {"UTF-8 cut between fragments is fine, broken is not",
       text("\xE2\x82", false) + cont("\x28"), kCloseBadPayload},
      {"one-byte close", client_frame(0x88, "x"), kCloseProtocolError},
      {"close with a reserved code", client_frame(0x88, std::string("\x03\xED", 2)), kCloseProtocolError},
      {"close with a broken reason", client_frame(0x88, std::string("\x03\xE8", 2) + bad_utf8),
       kCloseBadPayload},
      {"close with a code", client_frame(0x88, std::string("\x03\xE8 bye", 6)), 1000},
      {"close without a code", client_frame(0x88, ""), 0},
  };
  for (const auto& c : cases) {
    FrameReader reader(100);
    Recorder rec;
    // A text frame follows each fault, to check that the reader stops at the fault.
    const std::string wire = c.wire + text("after");
    std::string copy = wire;
    reader.feed(copy.data(), copy.size(), rec);
    EXPECT_TRUE(reader.done()) << c.what;
    EXPECT_EQ(reader.close_code(), c.code) << c.what;
    for (const auto& s : rec.seen) EXPECT_NE(s, "text:after") << c.what << ": read on after the end";
  }
}

TEST(FrameReader, JoinsUtf8SplitAcrossFragments) {
  FrameReader reader(100);
  // UTF-8 is checked over the joined message, so a character split across fragments is accepted.
  EXPECT_EQ(read_all(reader, text("\xE2\x82", false) + cont("\xAC"), 1),
            std::vector<std::string>{"text:\xE2\x82\xAC"});
  EXPECT_FALSE(reader.done());
}

TEST(Utf8, AcceptsWellFormedAndRejectsEverythingElse) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ascii, longer than one word", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
      {"\xED\x9F\xBF", true},           // U+D7FF
      {"\xC0\xAF", false},              // overlong '/'
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                  // lone continuation
      {"abcdefg\xE2\x82", false},       // cut short at the end
      {"\xE2\x28\xA1", false},
      {std::string("nul\0inside", 10), true},
  };
  // An embedded NUL byte is valid UTF-8.
  for (const auto& [s, ok] : cases) EXPECT_EQ(valid_utf8(s), ok) << s;
}

TEST(ServerHeader, UsesTheShortestLengthForm) {
  unsigned char h[kMaxHeaderBytes];
  // Server frames carry no mask, so the second byte is the plain length. 125 fits the 2-byte
  // header, 126 needs the 16-bit form (4 bytes), and 70000 exceeds 65535 and needs the 64-bit form
  // (10 bytes).
  EXPECT_EQ(server_header(kText, 125, h), 2u);
  EXPECT_EQ(h[0], 0x81);
  EXPECT_EQ(h[1], 125);
  EXPECT_EQ(server_header(kText, 126, h), 4u);
  EXPECT_EQ(h[1], 126);
  EXPECT_EQ((h[2] << 8) | h[3], 126);
  EXPECT_EQ(server_header(kPing, 0, h), 2u);
  EXPECT_EQ(h[0], 0x89);
  EXPECT_EQ(server_header(kText, 70000, h), 10u);
  EXPECT_EQ(h[1], 127);
  std::uint64_t n = 0;
  for (int i = 2; i < 10; ++i) n = (n << 8) | h[i];
  EXPECT_EQ(n, 70000u);
}

}  // namespace
}  // namespace quellmar::relay::ws
