#pragma once
// One relay WebSocket. Beast performs the upgrade; from then on the session
// speaks the framing itself on the plain socket: it reads whatever the
// kernel has into the server's shared read buffer and hands every complete
// text message to the hub, and it writes all queued frames in one gather
// write. Outgoing frames are the hub's shared buffers, never copied. A
// socket whose queue grows beyond the bound is dropped rather than buffered
// for.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "connection_slot.hpp"
#include "net.hpp"
#include "protocol.hpp"
#include "room_registry.hpp"
#include "ws_frames.hpp"

namespace quellmar::relay {

class Server;

class WebsocketSession : public std::enable_shared_from_this<WebsocketSession>,
                         private ws::FrameReader::Events {
 public:
  WebsocketSession(tcp::socket&& socket, Server& server, ConnectionSlot slot);
  ~WebsocketSession();

  void run(http::request<http::string_body> request);
  void send(const Frame& frame);
  // Ends the session with close code 1001 once the frame being written is out.
  void close_going_away();
  // Called now and then: pings a quiet peer, drops one that stays silent.
  void keep_alive(std::int64_t now_ms);
  // Writes what is queued, as far as the socket takes it now. The server
  // calls this once per round of events for every session that got frames.
  void write_queued();

 private:
  struct Outgoing {
    Frame payload;  // null for an empty control frame
    unsigned char header[ws::kMaxHeaderBytes];
    unsigned char header_bytes;
    bool counted;  // part of queued_bytes_
  };

  void on_accept(beast::error_code ec);
  void wait_readable();
  void on_readable(beast::error_code ec);
  // Reads once; false when reading has to stop or wait.
  bool read_some();
  void handle(char* data, std::size_t size);
  void keep_partial(const char* data, std::size_t size);
  void on_text(std::string_view message) override;
  void on_ping(std::string_view payload) override;
  void on_pong() override;
  void queue(ws::Opcode opcode, Frame payload, bool counted);
  void want_write();
  void on_writable(beast::error_code ec);
  void begin_close(std::uint16_t code);
  void finish();
  void drop();
  void heard();
  void leave();

  // Only for the upgrade; released once the handshake is done.
  std::unique_ptr<websocket::stream<tcp::socket>> handshake_;
  tcp::socket socket_;
  Server& server_;
  ConnectionSlot slot_;
  MemberId id_ = 0;
  ws::FrameReader reader_;
  std::vector<char> partial_;  // bytes of an incomplete frame
  std::deque<Outgoing> queue_;
  std::size_t sent_of_front_ = 0;  // bytes of queue_.front() already written
  std::size_t queued_bytes_ = 0;
  bool write_listed_ = false;   // the server will call write_queued()
  bool write_waiting_ = false;  // waiting for room in the socket
  bool closing_ = false;        // the close frame is queued or sent
  bool send_shut_ = false;
  bool dropped_ = false;
  bool finished_ = false;
  std::int64_t opened_ms_ = 0;
  std::int64_t last_heard_ms_ = 0;
  std::int64_t ping_sent_ms_ = 0;  // 0: no ping outstanding
};

}  // namespace quellmar::relay
