#pragma once
// One relay WebSocket: reads text frames into the hub and writes the hub's
// shared frames out, one write in flight, with a bounded queue. A socket
// whose queue grows beyond the bound is dropped rather than buffered for.

#include <cstdint>
#include <deque>
#include <memory>

#include "connection_slot.hpp"
#include "net.hpp"
#include "protocol.hpp"
#include "room_registry.hpp"

namespace quellmar::relay {

class Server;

class WebsocketSession : public std::enable_shared_from_this<WebsocketSession> {
 public:
  WebsocketSession(tcp::socket&& socket, Server& server, ConnectionSlot slot);
  ~WebsocketSession();

  void run(http::request<http::string_body> request);
  void send(const Frame& frame);
  // Ends the session with close code 1001 once the frame being written is out.
  void close_going_away();
  // Called now and then: pings a quiet peer, drops one that stays silent.
  void keep_alive(std::int64_t now_ms);

 private:
  void on_accept(beast::error_code ec);
  void do_read();
  void on_read(beast::error_code ec, std::size_t bytes);
  void do_write();
  void on_write(beast::error_code ec, std::size_t bytes);
  void do_close();
  void drop();
  void heard();
  void leave();

  // A plain socket underneath: the stream's own timeouts cover handshake and
  // idle, and a bare socket costs less per operation than tcp_stream.
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  Server& server_;
  ConnectionSlot slot_;
  MemberId id_ = 0;
  std::deque<Frame> queue_;  // an empty entry stands for a ping
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool dropped_ = false;
  std::int64_t opened_ms_ = 0;
  std::int64_t last_heard_ms_ = 0;
  std::int64_t ping_sent_ms_ = 0;  // 0: no ping outstanding
};

}  // namespace quellmar::relay
