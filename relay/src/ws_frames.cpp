/*
 * Implements the header's frame reader and frame writers. feed walks the complete client frames in
 * a buffer the caller owns and checks each header against the protocol before it touches the
 * payload. It unmasks payloads in place and reports text messages, pings and pongs through Events,
 * while fragments are copied into message_ until the final one arrives. A fault or a close frame
 * goes through fail, which sets done_ and close_code_ and drops any partial message. server_header
 * and close_payload build the relay's outgoing headers and close bodies, and valid_utf8 checks
 * both text messages and close reasons.
 */
#include "ws_frames.hpp"

#include <cstring>

namespace quellmar::relay::ws {
namespace {

// A message that grew a large assembly buffer gives it back afterwards.
constexpr std::size_t kKeptMessageBytes = 64 * 1024;

// XORs n bytes in place with the 4-byte key, starting at key[0]. The key is doubled into a 64-bit
// word so eight bytes go per step, and this lines up because 8 is a multiple of 4. The tail uses
// key[i & 3], so for n = 11 bytes 8 to 10 take key[0] to key[2]. memcpy keeps the loads free of
// alignment demands, and byte order cancels out because key and data are both read from memory the
// same way.
void unmask(char* p, std::size_t n, const unsigned char key[4]) {
  std::uint32_t k32;
  std::memcpy(&k32, key, 4);
  const std::uint64_t k64 = (std::uint64_t{k32} << 32) | k32;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    w ^= k64;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(p[i] ^ key[i & 3]);
}

// The close codes a peer may send. Anything outside these ranges, such as 1004 to 1006, 1015 to
// 2999 or anything below 1000, makes on_close_frame fail with kCloseProtocolError.
bool valid_close_code(std::uint16_t c) {
  return (c >= 1000 && c <= 1003) || (c >= 1007 && c <= 1014) || (c >= 3000 && c <= 4999);
}

}  // namespace

// Checks one sequence at a time by its lead byte: the lead fixes the length n and the allowed
// range of the second byte, and every later byte must have 10 as its top bits. An empty view is
// valid.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Plain ASCII, eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
      // This catches bytes 0x80 to 0xC1 and 0xF5 and above, none of which may open a sequence
      // under the ranges above.
      return false;
    }
    // A sequence cut off by the end of the view is refused, so a message split inside a character
    // fails; this also keeps p[1] to p[n-1] in bounds.
    if (static_cast<std::size_t>(end - p) < n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::size_t i = 2; i < n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n;
  }
  return true;
}

// Uses the shortest length form and sets no mask bit. For 300 bytes it writes out[1] = 126, out[2]
// = 1 and out[3] = 44, then returns 4. out needs room for kMaxHeaderBytes.
std::size_t server_header(Opcode opcode, std::size_t payload_bytes, unsigned char* out) {
  out[0] = static_cast<unsigned char>(0x80 | opcode);
  if (payload_bytes < 126) {
    out[1] = static_cast<unsigned char>(payload_bytes);
    return 2;
  }
  if (payload_bytes < 65536) {
    out[1] = 126;
    out[2] = static_cast<unsigned char>(payload_bytes >> 8);
    out[3] = static_cast<unsigned char>(payload_bytes);
    return 4;
  }
  out[1] = 127;
  for (int i = 0; i < 8; ++i)
    out[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(payload_bytes) >> (56 - 8 * i));
  return 10;
}

// A code of 0 gives an empty body; any other code gives two bytes, high then low, so 1001 gives 3
// and 233.
std::string close_payload(std::uint16_t code) {
  if (code == 0) return {};
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Ends reading for good, because feed's loop tests done_ first. Close frames also end here,
// carrying the code to answer with.
void FrameReader::fail(std::uint16_t code) {
  done_ = true;
  close_code_ = code;
  need_ = 0;
  release_message();
}

// A buffer whose capacity grew past kKeptMessageBytes is swapped for a fresh one, so one large
// fragmented message does not keep its memory.
void FrameReader::release_message() {
  message_.clear();
  if (message_.capacity() > kKeptMessageBytes) std::string().swap(message_);
  message_opcode_ = kContinuation;
}

// A one-byte body cannot hold a code, and an empty body ends with close code 0.
void FrameReader::on_close_frame(std::string_view payload) {
  if (payload.size() == 1) return fail(kCloseProtocolError);
  std::uint16_t code = 0;
  if (payload.size() >= 2) {
    code = static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                      static_cast<unsigned char>(payload[1]));
    if (!valid_close_code(code)) return fail(kCloseProtocolError);
    if (!valid_utf8(payload.substr(2))) return fail(kCloseBadPayload);
  }
  // Answered with the peer's own code, as is usual.
  fail(code);
}

// Each pass decodes one header and refuses rule breaks before it waits for the payload. It then
// either stores the full frame size in need_ and stops, or unmasks, moves pos on and dispatches. A
// 5-byte masked frame has a header of 2 + 0 + 4 = 6 bytes, so with 9 bytes available need_ becomes
// 11. Calls after a fault return 0.
std::size_t FrameReader::feed(char* data, std::size_t size, Events& events) {
  std::size_t pos = 0;
  // Reset on every call, so need_ stays 0 while fewer than two bytes remain.
  need_ = 0;
  while (!done_ && size - pos >= 2) {
    const auto* h = reinterpret_cast<const unsigned char*>(data + pos);
    const bool fin = h[0] & 0x80;
    const auto opcode = static_cast<Opcode>(h[0] & 0x0F);
    const unsigned len7 = h[1] & 0x7F;
    // No extension was agreed on, and clients must mask.
    if ((h[0] & 0x70) || !(h[1] & 0x80)) {
      fail(kCloseProtocolError);
      break;
    }
    const std::size_t len_bytes = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
    const std::size_t header = 2 + len_bytes + 4;
    // need_ is only the header size here; the full frame size is set further down.
    if (size - pos < header) {
      need_ = header;
      break;
    }
    std::uint64_t len = len7;
    if (len_bytes) {
      len = 0;
      for (std::size_t i = 0; i < len_bytes; ++i) len = (len << 8) | h[2 + i];
      // Lengths must use the shortest form.
      if ((len_bytes == 2 && len < 126) || (len_bytes == 8 && (len < 65536 || len >> 63))) {
        fail(kCloseProtocolError);
        break;
      }
    }
    // Control frames may come between fragments but must be final and at most 125 bytes; opcodes
    // 0xB to 0xF are refused.
    if (opcode & 0x8) {
      if ((opcode != kClose && opcode != kPing && opcode != kPong) || !fin || len > 125) {
        fail(kCloseProtocolError);
        break;
      }
    } else {
      // A message is under way while message_opcode_ holds its opening opcode. Only continuation
      // frames may follow it, and a continuation frame with none under way is refused, as are
      // opcodes 3 to 7.
      const bool continuing = message_opcode_ != kContinuation;
      if (opcode > kBinary || (opcode == kContinuation) != continuing) {
        fail(kCloseProtocolError);
        break;
      }
      // Checked before the payload arrives, so a huge length costs nothing.
      const std::size_t so_far = continuing ? message_.size() : 0;
      // so_far never exceeds max_message_ because each earlier fragment passed this check, so the
      // subtraction cannot wrap. With a limit of 100 and 60 bytes assembled, a 41-byte fragment
      // fails.
      if (len > max_message_ - so_far) {
        fail(kCloseTooBig);
        break;
      }
    }
    if (size - pos - header < len) {
      need_ = header + static_cast<std::size_t>(len);
      break;
    }
    char* payload = data + pos + header;
    const auto n = static_cast<std::size_t>(len);
    // The masking key is the four bytes right after the length bytes.
    unmask(payload, n, h + 2 + len_bytes);
    // pos moves past the frame before dispatch, so a frame that then fails its UTF-8 check still
    // counts as consumed.
    pos += header + n;
    const std::string_view body(payload, n);

    switch (opcode) {
      case kText:
      case kBinary:
        // body views the caller's buffer, so the first fragment is copied.
        if (!fin) {
          message_opcode_ = opcode;
          message_.assign(body);
        } else if (opcode == kText) {
          if (!valid_utf8(body)) {
            fail(kCloseBadPayload);
            // This break leaves only the switch; fail has already released the message, and the
            // loop stops on done_.
            break;
          }
          events.on_text(body);
        }
        break;  // a whole binary frame means nothing to the relay
      case kContinuation:
        message_.append(body);
        if (fin) {
          if (message_opcode_ == kText) {
            if (!valid_utf8(message_)) {
              fail(kCloseBadPayload);
              break;
            }
            events.on_text(message_);
          }
          // Runs for finished binary messages too, which are assembled and then discarded.
          release_message();
        }
        break;
      case kPing:
        // Pings and pongs leave message_ untouched, so a fragmented message can continue after
        // them.
        events.on_ping(body);
        break;
      case kPong:
        events.on_pong();
        break;
      case kClose:
        on_close_frame(body);
        break;
    }
  }
  return pos;
}

}  // namespace quellmar::relay::ws
