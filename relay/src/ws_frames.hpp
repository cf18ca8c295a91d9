#pragma once
// The server side of WebSocket framing without sockets: reads the client's
// frames (masked, perhaps fragmented, control frames in between) straight
// out of a byte buffer, and writes the headers of the relay's own frames.
// Reading many frames per buffer and writing many per call is what lets the
// relay spend its time on the kernel's work rather than its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellmar::relay::ws {

enum Opcode : std::uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

inline constexpr std::uint16_t kCloseGoingAway = 1001;
inline constexpr std::uint16_t kCloseProtocolError = 1002;
inline constexpr std::uint16_t kCloseBadPayload = 1007;
inline constexpr std::uint16_t kCloseTooBig = 1009;

inline constexpr std::size_t kMaxHeaderBytes = 10;  // an unmasked frame's header

bool valid_utf8(std::string_view s);

// Writes the header of an unmasked, final frame to `out`; returns its length.
std::size_t server_header(Opcode opcode, std::size_t payload_bytes, unsigned char* out);

// The payload of a close frame: the code, big-endian; no code gives none.
std::string close_payload(std::uint16_t code);

class FrameReader {
 public:
  class Events {
   public:
    virtual void on_text(std::string_view message) = 0;
    virtual void on_ping(std::string_view payload) = 0;
    virtual void on_pong() = 0;

   protected:
    ~Events() = default;
  };

  explicit FrameReader(std::size_t max_message_bytes) : max_message_(max_message_bytes) {}

  // Handles the complete frames at the start of `data`, unmasking them in
  // place, and returns how many bytes they took; the rest is an incomplete
  // frame to be offered again with more bytes behind it. Stops for good at a
  // close frame or a protocol fault (see done()).
  std::size_t feed(char* data, std::size_t size, Events& events);

  // Reading is over: the peer closed or broke the protocol.
  bool done() const { return done_; }
  // The code to answer with in the relay's close frame; 0 for none.
  std::uint16_t close_code() const { return close_code_; }
  // Bytes of the incomplete frame at the front once its header is in; 0
  // while even the header is missing.
  std::size_t frame_bytes_needed() const { return need_; }

 private:
  void fail(std::uint16_t code);
  void on_close_frame(std::string_view payload);
  void release_message();

  std::size_t max_message_;
  std::string message_;  // a fragmented message being put together
  Opcode message_opcode_ = kContinuation;  // kContinuation: none under way
  std::size_t need_ = 0;
  bool done_ = false;
  std::uint16_t close_code_ = 0;
};

}  // namespace quellmar::relay::ws
