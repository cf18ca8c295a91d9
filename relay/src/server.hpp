#pragma once
// The running relay: owns the hub, the table of open WebSocket sessions and
// the flush and sweep timers, and delivers the hub's frames to sessions.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection_slot.hpp"
#include "flags.hpp"
#include "http_routes.hpp"
#include "net.hpp"
#include "relay_hub.hpp"

namespace quellmar::relay {

class WebsocketSession;

class Server final : public Outbox {
 public:
  Server(net::io_context& ioc, const Flags& flags);

  // Starts the flush and sweep timers.
  void start();

  // Outbox: queues `frame` on the session `to`, if it is still open.
  void send(MemberId to, const Frame& frame) override;

  MemberId attach(WebsocketSession* session);
  void detach(MemberId id);
  void receive(MemberId id, std::string_view text) { hub_.receive(id, text, now_ms()); }

  // A connection place, or nullopt when --max-sockets are in use.
  std::optional<ConnectionSlot> take_slot();

  const Flags& flags() const { return flags_; }
  const HttpRoutes& routes() const { return routes_; }
  void log(const std::string& line) const;

  static std::int64_t now_ms();

  // One read buffer for every session: the relay runs on one thread and a
  // session keeps only the bytes of an incomplete frame for itself.
  std::vector<char>& read_buffer() { return read_buffer_; }
  std::vector<net::const_buffer>& write_buffers() { return write_buffers_; }
  // Has `session` write its queue once the current round of events is
  // handled, so that the frames of many packets leave in one write call.
  void want_write(std::shared_ptr<WebsocketSession> session);

 private:
  void schedule_flush();
  void schedule_sweep();
  void write_listed();

  net::io_context& ioc_;
  Flags flags_;
  RelayHub hub_;
  HttpRoutes routes_;
  std::unordered_map<MemberId, WebsocketSession*> sessions_;
  MemberId next_id_ = 1;
  std::size_t connections_ = 0;
  net::steady_timer flush_timer_;
  net::steady_timer sweep_timer_;
  std::vector<char> read_buffer_;
  std::vector<net::const_buffer> write_buffers_;
  std::vector<std::shared_ptr<WebsocketSession>> to_write_, writing_;
  bool write_posted_ = false;
};

}  // namespace quellmar::relay
