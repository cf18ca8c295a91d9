#pragma once
// The running relay: owns the hub, the table of open WebSocket sessions and
// the flush and sweep timers, and delivers the hub's frames to sessions.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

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

 private:
  void schedule_flush();
  void schedule_sweep();

  net::io_context& ioc_;
  Flags flags_;
  RelayHub hub_;
  HttpRoutes routes_;
  std::unordered_map<MemberId, WebsocketSession*> sessions_;
  MemberId next_id_ = 1;
  std::size_t connections_ = 0;
  net::steady_timer flush_timer_;
  net::steady_timer sweep_timer_;
};

}  // namespace quellmar::relay
